/*
 * Passes button events to the controls and keeps each LED in step with its control. Activation and
 * control changes lead to UpdateCtrlLED, which picks a state, has the device turn it into an LED
 * number and sends it only when it differs from lastValue.
 */
#include "server/interfaces/ButtonRow.h"

#include "server/devices/QuorvelDevice.h"
#include "server/maps/Control.h"

namespace {

// What a button's LED shows: keystrokes, unbound, lit, dark.
constexpr float kKeystrokes = 2.0f;
constexpr float kUnbound = -1.0f;

} // namespace

void ButtonRow::NormaliseControl(Control& control) const
{
    control.SetButtonDefault();
}

void ButtonRow::DoMessage(Control& control, float value, const std::uint64_t& time)
{
    // Any strength above zero is a press, so 0.4 presses like 1.0; zero is the release.
    control.ButtonPress(value > 0.0f, time);
}

void ButtonRow::RowSpecificTouch(Control& control, bool touched, const std::uint64_t& time)
{
    control.Touch(touched, time, true);
}

LEDButtonRow::LEDButtonRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping)
    : ButtonRow(selectCode, display, interface, mapping)
{
    lastValue.fill(-1);
}

void LEDButtonRow::UpdateCtrlLED(int index, int base)
{
    const Control* control = LEDControl(index, base);
    if (!control)
        return;
    // The button's place in the row: index 10 with base 8 is button 2.
    const int i = index - base;
    float state;
    // Tested first, so a control with keystrokes shows them even when it has no parameter.
    if (!control->GetKeystrokes().empty())
        state = kKeystrokes;
    else if (control->GetParamIndex() < 0)
        state = kUnbound;
    else
        state = control->IsButtonLit(control->GetValue()) ? 1.0f : 0.0f;
    const int value = Device().ButtonLEDValue(state);
    if (value == lastValue[std::size_t(i)])
        return;
    lastValue[std::size_t(i)] = value;
    SendLED(i, value);
}

void LEDButtonRow::SendLED(int i, int value)
{
    Post(ledBase + i, float(value));
}

void LEDButtonRow::LEDActivate()
{
    // Without this, LEDs whose number is unchanged would stay dark after LEDDeActivate, whose
    // zeros are not recorded in lastValue.
    lastValue.fill(-1);
    PotRow::LEDActivate();
    const int base = Base();
    for (int i = 0; i < count; ++i)
        UpdateCtrlLED(base + i, base);
}

void LEDButtonRow::LEDDeActivate(bool clear)
{
    for (int i = 0; i < count; ++i)
        SendLED(i, 0);
    PotRow::LEDDeActivate(clear);
}

void LEDButtonRow::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    PotRow::ControlHasChanged(index, fromServer, reshow);
    if (OnThisPage(index))
        UpdateCtrlLED(index, Base());
}
