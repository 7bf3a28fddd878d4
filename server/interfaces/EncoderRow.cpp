/*
 * Turns encoder movement into control increments and drives the LED ring of each encoder. A ring's
 * mode and value share one code, first + i, so the order of posts matters. lastMode and lastValue
 * hold what was sent, and are forgotten on activation and deactivation so that the rings are sent
 * afresh.
 */
#include "server/interfaces/EncoderRow.h"

#include "server/devices/QuorvelDevice.h"
#include "server/maps/Control.h"

void EncoderRow::NormaliseControl(Control& control) const
{
    control.SetEncoderDefault();
}

void EncoderRow::DoMessage(Control& control, float value, const std::uint64_t& time)
{
    control.Increment(Control::Truncate(value), time);
}

LEDEncoderRow::LEDEncoderRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping)
    : EncoderRow(selectCode, display, interface, mapping)
{
    ForgetLEDs();
}

void LEDEncoderRow::ForgetLEDs()
{
    lastValue.fill(-1);
    lastMode.fill(-1);
}

void LEDEncoderRow::UpdateCtrlLED(int index, int base)
{
    const Control* control = LEDControl(index, base);
    if (!control)
        return;
    const int i = index - base;
    const std::size_t at = std::size_t(i);
    // A control without a name counts as unassigned too: its ring is plain and the device is given
    // -1.
    const bool assigned = IsAssigned(*control) && HasName(*control);
    // Each reversed factor flips the sign and two cancel out: range 0 to 1, low 1, high 0 and step
    // 1 give -1, inverted; with step -1 the result is 1.
    const bool inverted =
        (control->GetMax() - control->GetMin()) * (control->GetHigh() - control->GetLow()) * control->GetStep() < 0.0f;
    const int mode = !assigned ? RING_PLAIN : control->IsCentreBased() ? RING_CENTRED : inverted ? RING_INVERTED : RING_PLAIN;
    if (mode != lastMode[at]) {
        // As 127 is odd, the mirrored number always differs from the last one: 40 becomes 87. It
        // is kept in lastValue, so the real value follows the mode below unless it equals the
        // number just sent.
        lastValue[at] = 127 - lastValue[at];
        Post(first + i, float(lastValue[at]));
        lastMode[at] = mode;
        Post(first + i, float(mode));
    }
    const int value = Device().EncoderLEDValue(assigned ? control->GetValue() : -1.0f);
    if (value != lastValue[at]) {
        lastValue[at] = value;
        Post(first + i, float(value));
    }
}

void LEDEncoderRow::LEDActivate()
{
    ForgetLEDs();
    PotRow::LEDActivate();
    const int base = Base();
    for (int i = 0; i < count; ++i)
        UpdateCtrlLED(base + i, base);
}

void LEDEncoderRow::LEDDeActivate(bool clear)
{
    PotRow::LEDDeActivate(clear);
    for (int i = 0; i < count; ++i) {
        // The same order as a mode change: a differing value, the mode, then the final value, here
        // 0.
        Post(first + i, float(127 - lastValue[std::size_t(i)]));
        Post(first + i, float(RING_PLAIN));
        Post(first + i, 0.0f);
    }
    ForgetLEDs();
}

void LEDEncoderRow::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    PotRow::ControlHasChanged(index, fromServer, reshow);
    if (OnThisPage(index))
        UpdateCtrlLED(index, Base());
}

void LEDTouchpadRow::DoMessage(Control& control, float value, const std::uint64_t& time)
{
    // Sets the value outright, where EncoderRow adds a movement.
    control.UpdateValueFromController(value, time, true);
}
