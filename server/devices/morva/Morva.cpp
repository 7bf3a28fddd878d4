/*
 * Connects a grid controller to the server: the table converts MIDI messages to events and back,
 * and the device follows the hardware's mode. A mode report of 0 puts the device online and a
 * nonzero one takes it offline, where both hooks consume events. The table still sees incoming
 * messages then, so User with View can switch back. Its key state (userHeld, userByte,
 * suppressNextUser) lasts from one message to the next, so messages must be translated once and in
 * order.
 */
#include "server/devices/morva/Morva.h"

#include "server/clients/ServerClient.h"
#include "server/devices/morva/MorvaBrowserInterface.h"
#include "server/devices/morva/MorvaDefaultInterface.h"
#include "server/devices/morva/MorvaInterface.h"
#include "server/maps/Control.h"
#include "server/maps/Mapping.h"
#include "midi/MIDIOutput.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::uint32_t CONTROL_1 = 0xB0;
constexpr std::uint32_t NOTE_ON_1 = 0x90;
constexpr int MODE_CC = 16;
// 120 is 0x78, the right-hand button of row 7; higher notes are passed through unchanged.
constexpr int LAST_GRID_NOTE = 120;
// Controller of the outgoing codes without a button of their own.
constexpr int NO_BUTTON_CC = 112;
constexpr int LED_LIT = 52;
constexpr int LED_DARK = 4;

// The function buttons, the same in both directions.
constexpr std::array<std::pair<int, std::int32_t>, 8> kButtons{{
    {104, QUORVEL_LEARN},
    {105, QUORVEL_VIEW},
    {106, QUORVEL_PAGE_UP},
    {107, QUORVEL_PAGE_DOWN},
    {108, QUORVEL_GROUP_INST},
    {109, QUORVEL_GROUP_FX},
    {110, QUORVEL_GROUP_USER},
    {111, QUORVEL_GROUP_MIXER},
}};

// The function buttons report 127 when up and 0 when down.
bool IsInverted(std::int32_t code)
{
    for (const auto& [cc, button] : kButtons)
        if (button == code)
            return true;
    return false;
}

} // namespace

// Table --------------------------------------------------------------------------------

int MorvaControlTable::RawToSerial(std::uint32_t status, int n)
{
    if (status == CONTROL_1) {
        if (n == MODE_CC)
            return MODE_REPORT;
        for (const auto& [cc, code] : kButtons)
            if (cc == n)
                return code;
        return n;
    }
    if (n > LAST_GRID_NOTE)
        return n;
    // Bit 3 set: the right-hand button of the row in the high nibble.
    if (n & 0x08)
        return FIRST_RIGHT_BUTTON + (n >> 4);
    // Notes have 16 to a row, ids 8: note 35 (0x23) is row 2, column 3, so 3 + 2 * 8 = 19.
    // SerialToRaw turns 19 back into 3 | 2 * 16 = 35.
    return (n & 15) + (n >> 4) * 8;
}

int MorvaControlTable::SerialToRaw(std::int32_t id, std::uint32_t& status)
{
    if (id >= 0 && id < GRID) {
        status = NOTE_ON_1;
        return (id & 7) | (id / 8) * 16;
    }
    if (id >= FIRST_RIGHT_BUTTON && id < FIRST_RIGHT_BUTTON + 8) {
        status = NOTE_ON_1;
        return (id - FIRST_RIGHT_BUTTON) * 16 + 8;
    }
    status = CONTROL_1;
    for (const auto& [cc, code] : kButtons)
        if (code == id)
            return cc;
    return NO_BUTTON_CC;
}

QuorvelEvent MorvaControlTable::Translate(const MIDI::Event& event) const
{
    std::int32_t id = RawToSerial(event.status, event.data1);
    int v = event.data2;
    // Read from the raw value, so it must stay ahead of the inversion below: a raw 127 sets it, a
    // raw 0 clears it.
    if (id == QUORVEL_GROUP_USER)
        userHeld = v != 0;
    if (IsInverted(id))
        v = 127 - v;
    // Keeps the last nonzero mode, so that the switch below can return to it. A report of 0 leaves
    // it alone.
    if (id == MODE_REPORT && v != 0)
        userByte = v;
    if (userHeld && id == QUORVEL_VIEW) {
        // User held with View switches the hardware's mode; neither reaches the pages.
        if (v == 0) {
            device.SendUserByte(device.IsOnline() ? userByte : 0);
            suppressNextUser = true;
        }
        id = QUORVEL_NULL;
    } else if (id == QUORVEL_GROUP_USER) {
        // Swallows one User event after a mode switch; the flag is then cleared, so the next one
        // counts again.
        if (suppressNextUser)
            id = QUORVEL_NULL;
        suppressNextUser = false;
    }
    return {id, float(v) / 127.0f, QuorvelEvent::ABSOLUTE, event.time};
}

MIDI::Event MorvaControlTable::Translate(const QuorvelEvent& event) const
{
    MIDI::Event message{CONTROL_1, 0, DataByte(event.value), 0};
    // Leaves as controller 0 with value 0, the same message WillShutdown writes.
    if (event.code == QUORVEL_CLOSING) {
        message.data2 = 0;
        return message;
    }
    message.data1 = SerialToRaw(event.code, message.status);
    // Depends on the numeric order of the codes: those between these two get a fixed lit or dark
    // value in place of their own.
    if (event.code >= QUORVEL_MODEL_BUTTON && event.code <= QUORVEL_MENU_2)
        message.data2 = event.value > 0.0f ? LED_LIT : LED_DARK;
    return message;
}

// Device -------------------------------------------------------------------------------

MorvaQuorvelDevice::MorvaQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window)
    : QuorvelDevice(std::make_unique<MorvaControlTable>(*this), instance, server, window)
{
    // Asks the hardware to report its mode.
    WriteNow(0, 0x10);
}

// Goes straight to the port, past the table and OutputHook, so it also works while offline.
// Without an output nothing is written.
void MorvaQuorvelDevice::WriteNow(int controller, int value)
{
    if (MIDI::Output* output = instance.GetQuorvelOutput())
        output->Write(MIDI::Event{CONTROL_1, controller, value, 0});
}

int MorvaQuorvelDevice::ButtonLEDValue(float v) const
{
    // Exactly 1.0 gives 7; 55 needs a value above 1. Zero gives 5 and a negative value 4.
    if (v > 1.0f)
        return 55;
    if (v > 0.0f)
        return 7;
    if (v < 0.0f)
        return 4;
    return 5;
}

bool MorvaQuorvelDevice::OutputHook(const QuorvelEvent& event)
{
    return event.code == QUORVEL_DIAL || !IsOnline();
}

bool MorvaQuorvelDevice::InputHook(const QuorvelEvent& event)
{
    // Handled ahead of the return, so the report that brings the device online already passes as
    // online.
    if (event.code == MorvaControlTable::MODE_REPORT) {
        const bool ours = event.value == 0.0f;
        ChangeOnline(ours);
        if (ours) {
            WriteNow(0, 1);
            WriteNow(0, 0);
        }
    }
    return !IsOnline();
}

void MorvaQuorvelDevice::WillShutdown()
{
    WriteNow(0, 0);
}

void MorvaQuorvelDevice::SendUserByte(int v)
{
    if (v > 0)
        WriteNow(0, 0);
    WriteNow(MODE_CC, v);
}

void MorvaQuorvelDevice::SetMappingToClientDefault(Mapping& mapping) const
{
    ServerClient& client = mapping.GetClient();
    // Parameter p goes on control p, and a client without parameters gets no controls.
    for (int p = 0; p < client.GetNumParameters(); ++p) {
        const ParamState param = client.GetParameter(p);
        mapping.AddControl(Control(param.info, mapping, p), p, p, false);
    }
}

MappingInterface* MorvaQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new MorvaInterface(*this, mapping);
}

DeviceInterface* MorvaQuorvelDevice::CreateDefaultInterface()
{
    return new MorvaDefaultInterface(*this);
}

BrowserInterface* MorvaQuorvelDevice::CreateBrowserInterface()
{
    return new MorvaBrowserInterface(*this, server);
}
