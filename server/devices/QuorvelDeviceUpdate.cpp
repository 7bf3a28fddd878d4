// Firmware update steps: the page's steps and texts, the flag files that carry an update
// across the hardware's restart, and the transfer of System Exclusive files from the
// server's resources.
#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/MIDIOutput.h"
#include "platform/core/HostTime.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/DeviceInterface.h"

#include <cstdio>

namespace {

// Gives hardware that has just restarted, or just taken a preparatory file, one second before the
// next bytes reach it.
constexpr int kRestartWaitMs = 1000;
// An OS output that refuses this many messages in a row is taken for gone: the
// hardware was unplugged during the transfer.
constexpr int kMaxRefusals = 10;
// Firmware from this number on calls its port USB1, older firmware USBa; the step order and the
// texts both depend on it.
constexpr int kSkipVersion = 4000;

// The count must not be negative: the cast to size_t would turn it into a huge length.
std::string Pad(int spaces)
{
    return std::string(std::size_t(spaces), ' ');
}

std::string Lines(int count)
{
    return std::string(std::size_t(count), '\n');
}

// Gives null for a value without a flag file, so callers test the result before building a path
// from it.
const char* FlagOf(DefaultRestore restore)
{
    switch (restore) {
    case RESTORE_OS:
        return QuorvelDevice::FLAG_OS;
    case RESTORE_QUORVEL:
        return QuorvelDevice::FLAG_QUORVEL;
    case RESTORE_TEMPLATES:
        return QuorvelDevice::FLAG_TEMPLATES;
    }
    return nullptr;
}

} // namespace

// The page's requests ------------------------------------------------------------------

void QuorvelDevice::SendUpdate(Progress* progress)
{
    // A registered listener moves GetUpdateStep from the instruction steps to 6. It is held as a
    // bare pointer, so it must stay alive until CancelUpdate has returned.
    updateProgress = progress;
}

void QuorvelDevice::CancelUpdate(Progress* progress)
{
    // ReportProgress holds the same lock during its callback, so once this returns no callback
    // into the listener is still running. The mutex is not recursive: OnProgress must not call
    // back into here.
    std::lock_guard<std::mutex> hold(progressLock);
    Progress* expected = progress;
    // Clears the pointer only if it is still this caller's, so a late cancel leaves a listener
    // registered since then in place.
    updateProgress.compare_exchange_strong(expected, nullptr);
}

void QuorvelDevice::NextUpdateStep()
{
    // The two firmware generations name their USB port differently: each skips the
    // picture of the other's.
    const int step = updateStep;
    // Firmware 4000 walks 0, 1, 2, 4, 5, while 3999 walks 0, 1, 3, 4, 5.
    const bool newer = instance.GetFirmwareVersion() >= kSkipVersion;
    if (newer && step == 2)
        updateStep = 4;
    else if (!newer && step == 1)
        updateStep = 3;
    else
        updateStep = step + 1;
}

// The step is derived afresh on each call from the finished flag, the firmware state and the flag
// files; updateStep counts only while the user is being led through the instructions. The order of
// the tests is the priority: a finished transfer hides everything else, and an outdated system
// comes before any template work.
int QuorvelDevice::GetUpdateStep() const
{
    if (updateFinished) {
        // The models answer it without changing anything.
        return const_cast<QuorvelDevice*>(this)->NeedsUserRebootAfterUpdate() ? 7 : 6;
    }
    if (!instance.IsOSUpToDate() || RestoreRequested(RESTORE_OS))
        return updateProgress ? 6 : updateStep.load();
    if (WasUpdated())
        return 8;
    if (RestoreRequested(RESTORE_TEMPLATES))
        return 12;
    if (RestoreRequested(RESTORE_QUORVEL))
        return 11;
    // Nothing is left to send here: 10 means the unit is complete, 9 that its control port is
    // still absent.
    return instance.GetQuorvelInput() ? 10 : 9;
}

// These three steps need no action from the user; they match the early branches of OSUpdate that
// send follow-up files.
bool QuorvelDevice::AutoStartUpdate() const
{
    const int step = GetUpdateStep();
    return step == 8 || step == 11 || step == 12;
}

bool QuorvelDevice::ShouldShowUpdateScreen() const
{
    // False in exactly the case where GetUpdateStep gives 10, so a new step condition has to be
    // added in both places.
    return !instance.IsOSUpToDate() || !instance.GetQuorvelInput() || updateFinished || WasUpdated() ||
           RestoreRequested(RESTORE_OS) || RestoreRequested(RESTORE_TEMPLATES) || RestoreRequested(RESTORE_QUORVEL);
}

// Step texts ---------------------------------------------------------------------------

std::string QuorvelDevice::GetOSUpdateMessage() const
{
    const std::string q = "\"";
    // Must agree with the port shown in step 2 or 3: version 3999 gives "USBa Input", 4000 gives
    // "USB1 Input".
    const std::string usb = instance.GetFirmwareVersion() < kSkipVersion ? "a" : "1";
    const std::string name = instance.GetClass().GetName();
    const std::string p48 = Pad(48);
    switch (GetUpdateStep()) {
    case 0:
        return "\n" + p48 + "The operating system on your " + name + "\n" + p48 + "needs to be updated." + "\n\n" +
               p48 + "Please follow the instructions to upgrade it." + "\n\n" + p48 +
               "1: Press the 'global' button to enter the global menu," + "\n" + p48 + "then click " + q + "Next" + q +
               " to continue.";
    case 1:
        return "\n" + p48 + "2: Use the '^' (page up) button to select the" + "\n" + p48 + q +
               "Template Dump and Operating System Control" + q + "\n" + p48 + "page as shown in the picture." +
               "\n\n" + p48 + "The update will reset your Quorvel templates (34," + "\n" + p48 +
               "35, 37, 38, 39 and 40) and global settings.  If you" + "\n" + p48 +
               "want to back them up do so now (see the Trovex QJ " + "\n" + p48 + "manual for instructions)." +
               "\n\n" + p48 + "Click " + q + "Next" + q + " to continue.";
    case 2:
    case 3: {
        const std::string port = GetUpdateStep() == 2 ? "USB1" : "USBa";
        return "\n" + p48 + "3: Press the button below the '" + port + " Receive' option" + "\n" + p48 +
               "as indicated in the picture, then click " + q + "Next" + q + ".";
    }
    case 4:
        return "\n" + p48 + "4: The screen on the QJ should now display:" + "\n\n" + p48 + q +
               "Press to receive OPERATING SYSTEM UPDATE" + "\n" + p48 + "via USB" + usb + " Input" + q + "\n\n" +
               p48 + "Press the page up button as indicated in the picture," + "\n" + p48 + "then click " + q +
               "Next" + q + " to continue.";
    case 5:
        return UpdateReadyMessage();
    case 6:
        // Step 6 covers both a running transfer and a finished one that needs no switching off by
        // the user. During a transfer updateFailure may still hold the outcome of an earlier one,
        // so it counts only once updateFinished is set.
        if (updateFinished && GetUpdateFailure() != UPDATE_SENT)
            return UpdateFailedMessage();
        return Lines(7) + Pad(14) + "Sending update, please do not unplug your hardware..." + "\n\n";
    case 7:
        if (GetUpdateFailure() != UPDATE_SENT)
            return UpdateFailedMessage();
        return "\n\n" + Pad(57) + "Update sent." + "\n\n\n" + Pad(57) + "Please switch off the " + name + "\n" +
               Pad(57) + "and turn it back on to complete the upgrade.";
    case 8:
    case 11:
    case 12:
        return Lines(7) + Pad(28) + "Updating templates, please wait.....";
    case 9:
        // The unit came back without its control port. Linux keeps nothing of a unit that
        // is switched off (its ports go with it), so switching it off and on is all there is.
        return Pad(55) + "The operating system update is almost complete." + "\n\n" + Pad(55) +
               "Please switch off the device named " + q + instance.GetAlias() + q + "\n" + Pad(55) +
               "(this screen will disappear), and switch it back on" + "\n" + Pad(55) +
               "to complete the update." + "\n";
    // Step 10 ends up here too, as there is nothing to tell the user.
    default:
        return {};
    }
}

std::string QuorvelDevice::UpdateFailedMessage() const
{
    const std::string name = instance.GetClass().GetName();
    // Any other cause is worded as lost hardware, so a new failure value needs its own text here.
    const bool unreadable = GetUpdateFailure() == UPDATE_FILE_UNREADABLE;
    return "\n\n" + Pad(57) + "The update was not sent." + "\n\n\n" + Pad(57) +
           (unreadable ? "Its file is missing or cannot be read: please reinstall" : "The " + name +
                                                                                       " stopped taking it.") +
           "\n" + Pad(57) +
           (unreadable ? "Quorvel, then try again." : "Please check that it is connected, then try again.");
}

std::string QuorvelDevice::UpdateReadyMessage() const
{
    const std::string q = "\"";
    const std::string usb = instance.GetFirmwareVersion() < kSkipVersion ? "a" : "1";
    const std::string p48 = Pad(48);
    return "\n" + p48 + "5: The screen on the hardware should now display:" + "\n\n" + p48 + q +
           "WAITING FOR OS UPDATE via USB" + usb + q + "\n\n" + p48 + "Once this is displayed, click " + q +
           "Update OS" + q + ".";
}

// Flag files -----------------------------------------------------------------------------

std::string QuorvelDevice::FlagPath(const std::string& name) const
{
    // Without a support folder the path is empty, and the writing and clearing of flags then do
    // nothing.
    const std::string support = GetUserSupportDir();
    if (support.empty())
        return {};
    // The folder is named after the unit, made one safe path component: its alias comes
    // from outside.
    return AppendPath(AppendPath(support, instance.GetFolderName()), name);
}

std::string QuorvelDevice::GetUpdatedFlagFilename(const std::string& name) const
{
    const std::string path = FlagPath(name);
    if (path.empty())
        return {};
    // The folder is made only on the way to writing a flag; testing or clearing one goes through
    // FlagPath and leaves the disk without new folders.
    const std::string folder = AppendPath(GetUserSupportDir(), instance.GetFolderName());
    if (!DirectoryExists(folder))
        MakeDirectory(folder);
    return path;
}

void QuorvelDevice::MarkRequest(const std::string& name, bool set) const
{
    if (!set) {
        const std::string path = FlagPath(name);
        // The result is ignored because clearing a flag that was never set is normal.
        if (!path.empty())
            std::remove(path.c_str());
        return;
    }
    const std::string path = GetUpdatedFlagFilename(name);
    if (path.empty())
        return;
    // A flag that cannot be written is dropped silently: the transfer goes on, but the request is
    // not remembered after a restart.
    try {
        File::Write flag(path);
        // The tests in WasUpdated and RestoreRequested look only at whether the file exists, not
        // at its content.
        flag.Put(std::string(1, '\x43'));
        flag.Close();
    } catch (const GeneralError&) {
    }
}

bool QuorvelDevice::WasUpdated() const
{
    // The flag says the firmware was sent, the version says it was taken. If the unit comes back
    // with its old firmware this stays false, and GetUpdateStep leads back to the instructions.
    return FileExists(FlagPath(FLAG_UPDATED)) && instance.IsOSUpToDate();
}

bool QuorvelDevice::RestoreRequested(DefaultRestore restore) const
{
    const char* flag = FlagOf(restore);
    return flag && FileExists(FlagPath(flag));
}

void QuorvelDevice::RequestRestoreDefaults(DefaultRestore restore)
{
    if (const char* flag = FlagOf(restore))
        MarkRequest(flag, true);
}

// The transfer ---------------------------------------------------------------------------

void QuorvelDevice::ReportProgress(int percent)
{
    // The lock is kept during the callback so that CancelUpdate cannot return while the listener
    // is in use.
    std::lock_guard<std::mutex> hold(progressLock);
    if (Progress* progress = updateProgress)
        progress->OnProgress(percent);
}

// Each call does one job, the first that applies: the follow-up after new firmware, the Quorvel
// file, the templates, or else the full update. The first three depend on flag files and so
// continue what was begun before a restart.
void QuorvelDevice::OSUpdate()
{
    const IDeviceClass& deviceClass = instance.GetClass();
    if (WasUpdated()) {
        Platform::SleepMs(kRestartWaitMs);
        SendSysex(deviceClass.GetOSUpdateResource("Data.syx"));
        // Cleared whatever the send returned: while the flag stays, GetUpdateStep keeps giving 8
        // and this file would be sent again. It goes before the refresh so that the page is
        // redrawn without it.
        MarkRequest(FLAG_UPDATED, false);
        if (currentUI)
            currentUI->Refresh();
        return;
    }
    if (RestoreRequested(RESTORE_QUORVEL)) {
        Platform::SleepMs(kRestartWaitMs);
        // Unlike the templates below, this ends in the finished state, whose text reads
        // updateFailure; hence SendFinalFile, which records it.
        SendFinalFile(deviceClass.GetOSUpdateResource("Quorvel.syx"));
        MarkRequest(FLAG_QUORVEL, false);
        updateFinished = true;
        ReportProgress(100);
        return;
    }
    if (RestoreRequested(RESTORE_TEMPLATES)) {
        Platform::SleepMs(kRestartWaitMs);
        SendSysex(deviceClass.GetOSUpdateResource("AllTemplates.syx"));
        MarkRequest(FLAG_TEMPLATES, false);
        if (currentUI)
            currentUI->Refresh();
        return;
    }

    // Drops the result of an earlier run, which would otherwise hide the running transfer from
    // GetUpdateStep.
    updateFinished = false;
    // A failure here does not stop the update; only the pause is skipped, since the hardware has
    // nothing to digest.
    if (SendSysex(deviceClass.GetOSUpdateResource("PreUpdate.syx")))
        Platform::SleepMs(kRestartWaitMs);
    // A model whose hardware restarts into a boot loader gets its firmware there.
    if (SendOSStart())
        return;
    if (ImageGoesToBootloader()) {
        // The restart was refused: the keyboard still runs its own firmware, which must
        // never be sent the image.
        updateFailure = UPDATE_HARDWARE_GONE;
        std::printf("%s: the update was not sent (the restart into its bootloader was refused)\n",
                    instance.GetAlias().c_str());
        MarkRequest(FLAG_OS, false);
        updateFinished = true;
        ReportProgress(100);
        return;
    }
    // Set only after a complete send; at the next start it makes WasUpdated true and so brings on
    // the sending of Data.syx.
    if (SendFinalFile(deviceClass.GetOSUpdateResource("OS.syx")))
        MarkRequest(FLAG_UPDATED, true);
    MarkRequest(FLAG_OS, false);
    // Comes before the last report, so a listener that asks for the step at 100 already finds the
    // finished one.
    updateFinished = true;
    ReportProgress(100);
    // Hardware that took the firmware restarts and never shows these lines.
    ClearDisplays();
    SetDisplayText(" Sorry, the update was not received correctly.", 0, 0, 0);
    SetDisplayText(" Please switch off and on again, then follow the instructions carefully.", 0, 1, 0);
}

bool QuorvelDevice::SendFinalFile(const std::string& fileName)
{
    const bool sent = SendSysex(fileName);
    // Every SendSysex overwrites lastSendFailure; the copy keeps the outcome of the file that
    // decides the update for the page's texts.
    updateFailure = sent ? UPDATE_SENT : lastSendFailure;
    if (!sent)
        std::printf("%s: the update was not sent (%s)\n", instance.GetAlias().c_str(),
                    lastSendFailure == UPDATE_FILE_UNREADABLE ? "its file cannot be read" : "the hardware is gone");
    return sent;
}

bool QuorvelDevice::SendSysex(const std::string& fileName)
{
    std::vector<unsigned char> bytes;
    // The cause is set ahead of each stage, so every early return leaves the right one behind;
    // UPDATE_SENT is written only at the very end.
    lastSendFailure = UPDATE_FILE_UNREADABLE;
    try {
        bytes = File::Read(fileName, true).data;
    } catch (const GeneralError&) {
        return false;
    }
    lastSendFailure = UPDATE_HARDWARE_GONE;
    MIDI::Output* output = instance.GetOSOutput();
    if (!output)
        return false;
    // Bytes before an F0 are skipped by the assembler; bytes after the last F7 make no
    // message and are not sent.
    MIDI::Sysex message;
    // Counting from 1 makes consumed the number of bytes already fed in, so the last byte of the
    // file gives exactly 100 percent.
    for (std::size_t consumed = 1; consumed <= bytes.size(); ++consumed) {
        if (!message.Append(bytes[consumed - 1]))
            continue;
        // One message in flight at a time: a busy output is asked again, a gone one is not.
        for (int refusals = 0; !output->Write(message);) {
            if (!output->IsOpen() || ++refusals == kMaxRefusals)
                return false;
        }
        Platform::SleepMs(SysexPacketDelay());
        // Reported per message and per file: in a 400-byte file a message ending at byte 100 gives
        // 25. PreUpdate.syx runs through its own percentages, so the listener sees them start over
        // with OS.syx.
        ReportProgress(int(double(consumed) * 100.0 / double(bytes.size())));
    }
    output->Flush();
    lastSendFailure = UPDATE_SENT;
    return true;
}
