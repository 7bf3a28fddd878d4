/*
 * Translates the keyboard's MIDI into Quorvel events and Quorvel events back into controllers, and
 * creates the views and interfaces of this model. In both directions the table asks the shared
 * keyboard-type translation or its own notes first, then its lookup tables, and finally passes the
 * number through unchanged. The device part adds the message that moves a single control between
 * template and server, which the base class calls for pads and for assigned controls.
 */
#include "server/devices/SolvaneKeyboard.h"

#include "server/devices/SolvaneKeyboardSetupGUI.h"
#include "server/devices/SolvaneKeyboardBrowserInterface.h"
#include "server/devices/SolvaneKeyboardDefaultInterface.h"
#include "server/devices/SolvaneKeyboardInterface.h"

#include <array>
#include <utility>

namespace {

constexpr std::uint32_t kNoteOn1 = 0x90;
constexpr std::uint32_t kControlChange = 0xB0;
constexpr int kOtherTouchCC = 111;
constexpr int kFirstButtonCC = 24;
constexpr int kLastButtonCC = 31;
constexpr int kFirstButton = 8;
constexpr int kLastButton = 15;

// The notes of the drum pads, in pad order (controls 22 to 29).
constexpr std::array<int, 8> kPadNotes{45, 47, 50, 46, 36, 38, 40, 42};
// The wheel, the expression pedal and the sustain pedal; the transport-area buttons.
constexpr std::array<std::pair<int, int>, 9> kContinuous{{
    {1, 32}, {11, 31}, {64, 30}, {48, 19}, {49, 20}, {50, 17}, {51, 16}, {52, 21}, {53, 18}}};
constexpr std::array<std::pair<int, std::int32_t>, 2> kPages{{{88, QUORVEL_PAGE_DOWN}, {89, QUORVEL_PAGE_UP}}};
// The transport-area buttons 16 to 21 light the LEDs of these controllers.
constexpr std::array<int, 6> kAreaLEDs{51, 50, 53, 48, 49, 52};

// The hardware numbers of the controls that can report to the template or the server.
int HardwareControl(int control)
{
    // Pads 22 to 29 become hardware numbers 57 to 64. Encoders, buttons and transport-area buttons
    // end at -1, for which ExposeControl sends nothing.
    const int pad = control - SolvaneKeyboardQuorvelDevice::FIRST_PAD;
    if (pad >= 0 && pad < SolvaneKeyboardQuorvelDevice::PADS)
        return control + 35;
    switch (control) {
    case 30: return 66;  // sustain
    case 31: return 65;  // expression
    case 32: return 67;  // wheel
    default: return -1;
    }
}

} // namespace

// Table --------------------------------------------------------------------------------

QuorvelEvent SolvaneKeyboardControlTable::Translate(const MIDI::Event& event) const
{
    const int data1 = event.data1;
    const int v = event.data2;
    // Only status 0x90 keeps the velocity, so a note-off reports 0 whatever its release velocity.
    // Note 36 is entry 4 of the pad list and becomes control 26. Other notes are reported as
    // unused.
    if (event.status >= 0x80 && event.status <= 0x9F) {
        for (std::size_t pad = 0; pad < kPadNotes.size(); ++pad)
            if (kPadNotes[pad] == data1)
                return Absolute(SolvaneKeyboardQuorvelDevice::FIRST_PAD + int(pad), event.status == kNoteOn1 ? v : 0,
                                event);
        return Unused(event);
    }
    // The shared controllers must be tried before the fallback at the end, which would otherwise
    // report them under their raw controller number.
    QuorvelEvent shared;
    if (TranslateShared(event, shared))
        return shared;
    if ((event.status & 0xF0) != kControlChange)
        return Unused(event);
    for (const auto& [cc, code] : kContinuous)
        if (cc == data1)
            return Absolute(code, v, event);
    for (const auto& [cc, code] : kPages)
        if (cc == data1)
            return Raw(code, v, event);
    if (data1 == kOtherTouchCC)
        return OtherTouched(v, event);
    // Controllers 24 to 31 are buttons 8 to 15, so controller 26 becomes control 10.
    if (data1 >= kFirstButtonCC && data1 <= kLastButtonCC)
        return Absolute(data1 - kFirstButtonCC + kFirstButton, v, event);
    // The transport-mode button and the rest.
    return Absolute(data1, v, event);
}

MIDI::Event SolvaneKeyboardControlTable::Translate(const QuorvelEvent& event) const
{
    const int value = ValueByte(event.value);
    // Values are cut to whole numbers first: 0.5 leaves an LED off, while 1 and 127 both send 1.
    const int onOff = value != 0 ? 1 : 0;
    const int code = event.code;
    MIDI::Event message;
    if (TranslateShared(code, value, message))
        return message;
    if (code >= kFirstButton && code <= kLastButton)
        return Controller(code - kFirstButton + kFirstButtonCC, onOff);
    const int area = code - SolvaneKeyboardTypeDevice::FIRST_TRANSPORT_CONTROL;
    if (area >= 0 && area < int(kAreaLEDs.size()))
        return Controller(kAreaLEDs[std::size_t(area)], onOff);
    // Page codes keep their value instead of being reduced to on or off, because page-up carries
    // the page number.
    for (const auto& [cc, c] : kPages)
        if (c == code)
            return Controller(cc, value);
    // A code without an entry goes out under its own number, of which Controller keeps the low
    // seven bits.
    return Controller(code, value);
}

// Device -------------------------------------------------------------------------------

SolvaneKeyboardQuorvelDevice::SolvaneKeyboardQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                           ViewWindow& window)
    : SolvaneKeyboardTypeDevice(std::make_unique<SolvaneKeyboardControlTable>(this), instance, server, window,
                                FIRST_PAD)
{
}

RootView* SolvaneKeyboardQuorvelDevice::CreateSetupView()
{
    return new SolvaneKeyboardSetupGUI(&viewWindow, *this);
}

MappingInterface* SolvaneKeyboardQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new SolvaneKeyboardInterface(*this, mapping);
}

DeviceInterface* SolvaneKeyboardQuorvelDevice::CreateDefaultInterface()
{
    return new SolvaneKeyboardDefaultInterface(*this);
}

BrowserInterface* SolvaneKeyboardQuorvelDevice::CreateBrowserInterface()
{
    return new SolvaneKeyboardBrowserInterface(*this, server);
}

void SolvaneKeyboardQuorvelDevice::ExposeControl(int control, bool toTemplate)
{
    const int n = HardwareControl(control);
    if (n < 0)
        return;
    // The two bytes after the hardware number are the only difference between handing a control to
    // the template and handing it to the server.
    if (toTemplate)
        SendControlWrite(n, 0x5F, 0x20);
    else
        SendControlWrite(n, 0x58, 0x40);
}
