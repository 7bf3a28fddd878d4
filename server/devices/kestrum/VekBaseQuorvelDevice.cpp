#include "server/devices/kestrum/VekBaseQuorvelDevice.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/clients/ServerClient.h"
#include "server/devices/MIDIControlTable.h"
#include "server/devices/VekFirmware.h"
#include "server/devices/kestrum/DummyBrowserInterface.h"
#include "server/maps/Mapping.h"

#include <vector>

namespace {

// Of every 48 parameters of a mixer client, the faders port takes these phases (the
// encoder port takes 0 to 23).
constexpr int kPhases = 48;
bool FaderPhase(int phase)
{
    return (phase >= 16 && phase <= 31) || phase >= 40;
}
// Eight controls to a row; the ninth place of every row is left free.
constexpr int kRowControls = 8;
// The first place of the ninth fader, which takes the track faders page by page.
constexpr int kTrackFader = 8;
constexpr int kTrackFaderHint = 7;
constexpr int kMixerTypes = 8;
constexpr int kPluginTypes = 6;

std::string WithoutFirst(std::string alias, const char* word)
{
    const std::size_t at = alias.find(word);
    if (at != std::string::npos)
        alias.erase(at, std::string(word).size());
    return alias;
}

} // namespace

bool VekPortsPair(const std::string& ownAlias, const char* ownWord, const std::string& otherAlias,
                  const char* otherWord)
{
    return WithoutFirst(otherAlias, otherWord) == WithoutFirst(ownAlias, ownWord);
}

VekBaseQuorvelDevice::VekBaseQuorvelDevice(std::unique_ptr<MIDIControlTable> table, const DeviceInstance& instance,
                                           QuorvelServer& server, ViewWindow& window)
    : QuorvelDevice(std::move(table), instance, server, window)
{
    isFocusDevice = false;
    userCanFocus = false;
}

VekBaseQuorvelDevice::~VekBaseQuorvelDevice()
{
    AbletonConnected(false);
}

BrowserInterface* VekBaseQuorvelDevice::CreateBrowserInterface()
{
    return new DummyBrowserInterface(*this, server);
}

// Modes ---------------------------------------------------------------------------------

void VekBaseQuorvelDevice::SendClientOnlineMessage(bool online)
{
    MIDI::Output* output = instance.GetQuorvelOutput();
    if (!output)
        return;
    MIDI::Sysex message(QUORVEL_SYNC_HEADER);
    const std::uint8_t mixers = online && HasClientsForTypeMask(kMixerTypes) ? 1 : 0;
    const std::uint8_t plugins = online && HasClientsForTypeMask(kPluginTypes) ? 1 : 0;
    for (const std::uint8_t b : {mixers, plugins, std::uint8_t(0x00), std::uint8_t(0xF7)})
        message.Append(b);
    output->Write(message);
}

void VekBaseQuorvelDevice::OnMappingTypeChange()
{
    SendClientOnlineMessage(true);
    ControlSomethingIfPossible();
}

void VekBaseQuorvelDevice::SendOnlineMessage(bool on)
{
    if (!on)
        SendClientOnlineMessage(false);
}

void VekBaseQuorvelDevice::UpdateOnline(bool online, int row)
{
    quorvelMode = online;
    if (online)
        quorvelMode = ControlSomethingIfPossible();
    else
        EnterOfflineUI();
    // The keyboard sends only rows 0 and 1 (the 25-key model none): the interfaces have
    // two button rows, so any other value keeps the row.
    if (row < -1 || row > 1 || row == buttonRow)
        return;
    buttonRow = row;
    if (quorvelMode)
        ReactivateCurrentUI();
}

void VekBaseQuorvelDevice::AbletonConnected(bool flag)
{
    if (flag == abletonConnected)
        return;
    abletonConnected = flag;
    ServerClient::OnClientConnection(Quorvel::GUID(ABLETON_LIVE_GUID), flag);
}

bool VekBaseQuorvelDevice::IsConnectedToAbleton(bool& connected) const
{
    connected = abletonConnected;
    return connected;
}

bool VekBaseQuorvelDevice::IsPartnerDevice(const QuorvelDevice* other) const
{
    return other && VekPortsPair(instance.GetAlias(), "(Faders)", other->GetInstance().GetAlias(), "(Encoders)");
}

bool VekBaseQuorvelDevice::OutputHook(const QuorvelEvent& event)
{
    if (event.code > LAST_SECOND_ROW)
        return true;
    return CurrentButtonRow() == 0 && event.code >= FIRST_SECOND_ROW;
}

// Default layout ------------------------------------------------------------------------

void VekBaseQuorvelDevice::SetMappingToClientDefault(Mapping& mapping) const
{
    ServerClient& client = mapping.GetClient();
    if (!ContainsNoCase(client.GetTypeName(), "mixer")) {
        QuorvelDevice::SetMappingToClientDefault(mapping);
        return;
    }
    std::vector<int> trackFaders;
    int position = 0;
    int column = 0;
    for (int i = 0, phase = 0; i < client.GetNumParameters(); ++i, phase = (phase + 1) % kPhases) {
        // A copy: laying a control out may grow the client's parameter table.
        const ParamState param = client.GetParameter(i);
        if (FaderPhase(phase)) {
            mapping.AddControl(Control(param.info, mapping, i), position, i, false);
            ++position;
            if (++column == kRowControls) {
                ++position;
                column = 0;
            }
        }
        if (param.hint == kTrackFaderHint)
            trackFaders.push_back(i);
    }
    if (trackFaders.empty())
        return;
    // The track faders take the ninth fader of page after page, as long as the map has
    // pages at the start of a pass.
    const int pageSize = mapping.GetPageSize();
    for (int at = kTrackFader; at < mapping.GetNumControls();) {
        for (const int i : trackFaders) {
            mapping.AddControl(Control(client.GetParameter(i).info, mapping, i), at, i, false);
            at += pageSize;
        }
    }
}

// Firmware update -----------------------------------------------------------------------

bool VekBaseQuorvelDevice::SendOSStart()
{
    // The keyboard comes back as its bootloader, a device of its own, which is sent the
    // image. A refused message restarts nothing: the update steps go on and report the
    // failure instead of waiting for a bootloader that never shows up.
    return StartVekBootloader(instance.GetOSOutput());
}

std::string VekBaseQuorvelDevice::UpdateReadyMessage() const
{
    const std::string indent(47, ' ');
    return "\n" + indent + "The operating system on your Kestrum\n" + indent + "needs to be updated.\n\n" + indent +
           "Please click \"Update OS\" to upgrade it.";
}
