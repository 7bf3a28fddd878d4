#pragma once
// Rows of endless encoders: steps move the parameter. The LED rows keep a ring of LEDs
// around each encoder in step with its value, in a ring mode that shows whether the
// control is unassigned, centre based or inverted; the touchpad row is an LED ring
// moved by absolute positions.
//
// Thread contract: server thread only.
#include "server/interfaces/PotRow.h"

class EncoderRow : public PotRow {
public:
    using PotRow::PotRow;
    eControlType GetType() const override { return CONTROL_ENCODER; }
    void NormaliseControl(Control& control) const override;
    // Moves by the (signed, accelerated) number of steps.
    void DoMessage(Control& control, float value, const std::uint64_t& time) override;
    // Steps say nothing about where an encoder stands.
    void UpdatePickupOffline(int index, float value) override {}
};

class LEDEncoderRow : public EncoderRow {
public:
    // Ring modes.
    static constexpr int RING_PLAIN = 128;
    static constexpr int RING_INVERTED = 144;
    static constexpr int RING_CENTRED = 160;

    LEDEncoderRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping);

    // Ring mode and LED value of the control at index, sent when they changed.
    void UpdateCtrlLED(int index, int base) override;
    // Sends every ring afresh.
    void LEDActivate() override;
    // Turns every ring off.
    void LEDDeActivate(bool clear) override;
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;

private:
    void ForgetLEDs();

    std::array<int, MAX_CONTROLS> lastValue;
    std::array<int, MAX_CONTROLS> lastMode;
};

class LEDTouchpadRow : public LEDEncoderRow {
public:
    using LEDEncoderRow::LEDEncoderRow;
    // An absolute position, sent without pick-up.
    void DoMessage(Control& control, float value, const std::uint64_t& time) override;
};
