#pragma once
// Rows of buttons: presses and releases go to the controls (momentary, toggle, stepped
// or keystrokes). The LED row lights each button as its control stands; the pedal row
// is a sustain pedal.
//
// Thread contract: server thread only.
#include "server/interfaces/PotRow.h"

class ButtonRow : public PotRow {
public:
    using PotRow::PotRow;
    eControlType GetType() const override { return CONTROL_BUTTON; }
    void NormaliseControl(Control& control) const override;
    void DoMessage(Control& control, float value, const std::uint64_t& time) override;
    // A press says nothing about where a button stands.
    void UpdatePickupOffline(int index, float value) override {}
    // Buttons touch their parameter without the proxy recording it.
    void RowSpecificTouch(Control& control, bool touched, const std::uint64_t& time) override;
};

class LEDButtonRow : public ButtonRow {
public:
    LEDButtonRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping);

    // The code of the first button's LED.
    void SetLEDBase(int code) { ledBase = code; }
    // The LED of the control at index, sent when it changed.
    void UpdateCtrlLED(int index, int base) override;
    void LEDActivate() override;
    // Turns every LED off.
    void LEDDeActivate(bool clear) override;
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    virtual void SendLED(int i, int value);

private:
    int ledBase = 0;
    std::array<int, MAX_CONTROLS> lastValue;
};

class PedalButtonRow : public ButtonRow {
public:
    using ButtonRow::ButtonRow;
    eControlType GetType() const override { return CONTROL_SUSTAIN_PEDAL; }
};
