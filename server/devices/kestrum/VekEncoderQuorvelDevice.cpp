#include "server/devices/kestrum/VekEncoderQuorvelDevice.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/devices/kestrum/DummyBrowserInterface.h"
#include "server/devices/kestrum/VekBaseQuorvelDevice.h"
#include "server/devices/kestrum/VekEncoderInterface.h"
#include "server/devices/kestrum/VekEncoderOfflineInterface.h"
#include "server/maps/Mapping.h"
#include "server/notifications/NotificationWrapper.h"

namespace {

constexpr std::uint32_t CONTROL_2 = 0xB1;
constexpr int NEXT_PAGE = 11;
constexpr int PREVIOUS_PAGE = 12;
constexpr int LEARN = 13;
// An encoder's value is its signed step count plus this.
constexpr int STEP_ZERO = 64;
// Of every 48 parameters of a mixer client the encoders take the first 24 (three pages).
constexpr int kPhases = 48;
constexpr int kEncoderPhases = 24;
constexpr int kPanel = 3;

} // namespace

// Table --------------------------------------------------------------------------------

QuorvelEvent VekEncoderControlTable::Translate(const MIDI::Event& event) const
{
    if (event.status != CONTROL_2)
        return Unused(event);
    const int cc = event.data1;
    const int value = event.data2;
    switch (cc) {
    case VekEncoderQuorvelDevice::MIDI_MODE:
    case VekEncoderQuorvelDevice::MIXER_MODE:
    case VekEncoderQuorvelDevice::PLUGIN_MODE:
        device->UpdateOnline(cc != VekEncoderQuorvelDevice::MIXER_MODE, cc != VekEncoderQuorvelDevice::MIDI_MODE);
        return Unused(event);
    case NEXT_PAGE:
    case PREVIOUS_PAGE:
        device->UpdateShiftStatus(false);
        return Raw(cc == NEXT_PAGE ? QUORVEL_PAGE_DOWN : QUORVEL_PAGE_UP, value, event);
    case LEARN:
        // The release that ends a shifted bank change on the 25-key fader port learns
        // nothing.
        if (device->IsLearnMasked() && value == 0)
            return Unused(event);
        return Raw(QUORVEL_LEARN, value, event);
    default:
        return {cc, float(value - STEP_ZERO), QuorvelEvent::ABSOLUTE, event.time};
    }
}

MIDI::Event VekEncoderControlTable::Translate(const QuorvelEvent& event) const
{
    return Message(CONTROL_2, event.code, event.value);
}

// Device -------------------------------------------------------------------------------

VekEncoderQuorvelDevice::VekEncoderQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                 ViewWindow& window)
    : QuorvelDevice(std::make_unique<VekEncoderControlTable>(*this), instance, server, window)
{
    isFocusDevice = true;
    userCanFocus = false;
}

BrowserInterface* VekEncoderQuorvelDevice::CreateBrowserInterface()
{
    return new DummyBrowserInterface(*this, server);
}

void VekEncoderQuorvelDevice::SetDisplayText(const std::string& text, int displayIndex, int row, int column)
{
    if (displayIndex == DISPLAY)
        display.SetText(text, row, column, false);
}

void VekEncoderQuorvelDevice::ClearDisplays()
{
    display.Clear(false);
}

void VekEncoderQuorvelDevice::ClearDisplay(int displayIndex)
{
    if (displayIndex == DISPLAY)
        display.Clear(false);
}

int VekEncoderQuorvelDevice::EncoderLEDValue(float value) const
{
    return Control::Truncate(value * 127.0f);
}

bool VekEncoderQuorvelDevice::IsPartnerDevice(const QuorvelDevice* other) const
{
    return other && VekPortsPair(instance.GetAlias(), "(Encoders)", other->GetInstance().GetAlias(), "(Faders)");
}

bool VekEncoderQuorvelDevice::IsConnectedToAbleton(bool& connected) const
{
    bool ableton = false;
    const QuorvelDevice* partner = DeviceList::GetPartnerDevice(this);
    // Ableton Live takes the encoders only while they are in MIDI mode; in the other
    // modes they keep controlling clients.
    connected = partner && partner->IsConnectedToAbleton(ableton) && midiMode;
    return connected;
}

void VekEncoderQuorvelDevice::UpdateOnline(bool plugins, bool online)
{
    pluginMode = plugins;
    midiMode = !online;
    if (!online) {
        EnterOfflineUI();
        return;
    }
    // The plug-in comes back when plug-in mode does.
    if (!pluginMode)
        RememberClient();
    ControlSomethingIfPossible();
    const Mapping* mapping = GetMapping(focusedClient);
    if (mapping && !mapping->GetClient().GetInstanceName().empty())
        NotificationWrapper::displayNotification(kPanel, instance.GetPhysicalName(), NOW_CONTROLLING,
                                                 mapping->GetShortNameDisplayString(), View::Event{0, 0, "", -1});
}

void VekEncoderQuorvelDevice::SetMappingToClientDefault(Mapping& mapping) const
{
    ServerClient& client = mapping.GetClient();
    if (!ContainsNoCase(client.GetTypeName(), "mixer")) {
        QuorvelDevice::SetMappingToClientDefault(mapping);
        return;
    }
    int position = 0;
    for (int i = 0; i < client.GetNumParameters(); ++i)
        if (i % kPhases < kEncoderPhases)
            mapping.AddControl(Control(client.GetParameter(i).info, mapping, i), position++, i, false);
}

// Variants -----------------------------------------------------------------------------

MappingInterface* Vek25EncoderQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new Vek25EncoderInterface(*this, mapping);
}

DeviceInterface* Vek25EncoderQuorvelDevice::CreateDefaultInterface()
{
    return new Vek25EncoderOfflineInterface(*this);
}

MappingInterface* Vek49EncoderQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new Vek49EncoderInterface(*this, mapping);
}

DeviceInterface* Vek49EncoderQuorvelDevice::CreateDefaultInterface()
{
    return new Vek49EncoderOfflineInterface(*this);
}

MappingInterface* Vek61EncoderQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new Vek61EncoderInterface(*this, mapping);
}

DeviceInterface* Vek61EncoderQuorvelDevice::CreateDefaultInterface()
{
    return new Vek61EncoderOfflineInterface(*this);
}
