#include "server/devices/kestrum/VekFaderQuorvelDevice.h"

#include "server/devices/kestrum/VekFaderInterface.h"
#include "server/devices/kestrum/VekFaderOfflineInterface.h"

#include <array>
#include <utility>

namespace {

constexpr std::uint32_t CONTROL_1 = 0xB0;
// The buttons under the faders: 9 to 17, shifted by the current button row.
constexpr int FIRST_BUTTON = 9;
constexpr int LAST_BUTTON = 17;

// The buttons with a framework meaning; their values pass undivided.
constexpr std::array<std::pair<int, std::int32_t>, 11> kButtons{{
    {27, QUORVEL_REWIND},
    {28, QUORVEL_FORWARD},
    {29, QUORVEL_STOP},
    {30, QUORVEL_PLAY},
    {31, QUORVEL_LOOP},
    {32, QUORVEL_RECORD},
    {35, QUORVEL_HINT_3},
    {36, QUORVEL_HINT_4},
    {37, QUORVEL_HINT_5},
    {38, QUORVEL_HINT_6},
    {39, QUORVEL_LEARN},
}};
constexpr int ABLETON_MODE = 40;

} // namespace

// Table --------------------------------------------------------------------------------

QuorvelEvent VekFaderControlTable::Translate(const MIDI::Event& event) const
{
    if (event.status != CONTROL_1)
        return Unused(event);
    const int cc = event.data1;
    const int value = event.data2;
    if (cc >= FIRST_BUTTON && cc <= LAST_BUTTON)
        return Absolute(cc + device->CurrentButtonRow() * device->GetNumCells(0), value, event);
    for (const auto& [number, code] : kButtons)
        if (number == cc)
            return Raw(code, value, event);
    switch (cc) {
    case VekBaseQuorvelDevice::MIDI_MODE:
        device->UpdateOnline(false, 0);
        return Unused(event);
    case VekBaseQuorvelDevice::QUORVEL_MODE:
        // The value is the button row: the keyboard has rows 0 and 1, and any other value
        // is no message of its.
        if (value == 0 || value == 1)
            device->UpdateOnline(true, value);
        return Unused(event);
    case ABLETON_MODE:
        device->AbletonConnected(value > 0);
        return Unused(event);
    default:
        // The faders (0 to 8), and any controller without a meaning of its own.
        return Absolute(cc, value, event);
    }
}

MIDI::Event VekFaderControlTable::Translate(const QuorvelEvent& event) const
{
    int cc = event.code;
    if (device->CurrentButtonRow() > 0 && cc >= VekBaseQuorvelDevice::FIRST_SECOND_ROW &&
        cc <= VekBaseQuorvelDevice::LAST_SECOND_ROW)
        cc -= device->GetNumCells(0);
    return Message(CONTROL_1, cc, event.value);
}

// Device -------------------------------------------------------------------------------

Vek49FaderQuorvelDevice::Vek49FaderQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                 ViewWindow& window)
    : VekBaseQuorvelDevice(std::make_unique<VekFaderControlTable>(*this), instance, server, window)
{
}

MappingInterface* Vek49FaderQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new Vek49FaderInterface(*this, mapping);
}

DeviceInterface* Vek49FaderQuorvelDevice::CreateDefaultInterface()
{
    return new Vek49FaderOfflineInterface(*this);
}

MappingInterface* Vek61FaderQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new Vek61FaderInterface(*this, mapping);
}

DeviceInterface* Vek61FaderQuorvelDevice::CreateDefaultInterface()
{
    return new Vek61FaderOfflineInterface(*this);
}

void Vek49FaderQuorvelDevice::SetDisplayText(const std::string& text, int display, int row, int column)
{
    if (display == 0)
        left.SetText(text, row, column, false);
    else if (display == 1)
        right.SetText(text, row, column, false);
}

void Vek49FaderQuorvelDevice::ClearDisplays()
{
    left.Clear(false);
    right.Clear(false);
}

void Vek49FaderQuorvelDevice::ClearDisplay(int display)
{
    if (display == 0)
        left.Clear(false);
    else if (display == 1)
        right.Clear(false);
}

std::string Vek49FaderQuorvelDevice::GetDisplayText(int display, int row) const
{
    return display == 0 ? left.GetText(row) : display == 1 ? right.GetText(row) : std::string();
}

void Vek49FaderQuorvelDevice::Idle(int)
{
    left.OnIdle();
    right.OnIdle();
}
