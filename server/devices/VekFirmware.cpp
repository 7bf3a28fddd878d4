#include "server/devices/VekFirmware.h"

#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "platform/core/HostTime.h"
#include "server/devices/QJSysex.h"

#include <cstdio>

namespace {

constexpr int kQueryTries = 20;
constexpr int kQueryWaitMs = 50;
constexpr std::size_t kReplyLength = 18;

// Digits as values 0..9, most significant first.
int Digits(const unsigned char* digits, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + digits[i];
    return value;
}

// A version reply: F0, the maker's id, and F7 at byte 17, with a digit (0..9) at each of
// bytes 11 to 15. Anything else on the port is some other message.
bool IsVersionReply(const std::vector<std::uint8_t>& reply)
{
    if (reply.size() != kReplyLength || reply.front() != 0xF0 || reply.back() != 0xF7)
        return false;
    for (std::size_t i = 0; i < sizeof MAKER_ID; ++i)
        if (reply[i + 1] != MAKER_ID[i])
            return false;
    for (std::size_t i = 11; i <= 15; ++i)
        if (reply[i] > 9)
            return false;
    return true;
}

} // namespace

std::string VekGetOSUpdateResource(const std::string& name)
{
    return AppendPath(AppendPath(AppendPath(GetResourcesDirectory(), "OS Update"), "Kestrum"), name);
}

int VekFileVersion()
{
    try {
        File::Read image(VekGetOSUpdateResource("OS.syx"), true);
        if (image.data.size() < 14)
            return -1;
        return Digits(image.data.data() + 8, 6);
    } catch (const GeneralError&) {
        return -1;
    }
}

int CheckVekFirmwareVersion(MIDI::Output* output, MIDI::Input* input)
{
    if (!output || !input)
        return -1;
    // A keyboard that stays silent counts as current.
    int version = VekFileVersion();
    if (!output->Write(MIDI::Sysex(Vek::VERSION_QUERY)))
        std::printf("error writing Kestrum version request message\n");
    output->Flush();
    for (int attempt = 0; attempt < kQueryTries; ++attempt) {
        Platform::SleepMs(kQueryWaitMs);
        if (!input->PollSysex())
            continue;
        const MIDI::Sysex reply = input->PopSysex();
        if (IsVersionReply(reply.bytes)) {
            version = Digits(&reply.bytes[11], 5);
            break;
        }
    }
    return version;
}

bool StartVekBootloader(MIDI::Output* output)
{
    const bool written = output && output->Write(MIDI::Sysex(Vek::UPDATE_MODE));
    if (output)
        output->Flush();
    if (!written)
        std::printf("error writing Kestrum update mode message\n");
    return written;
}
