#pragma once
// Rows of faders: plain sliders, and sliders whose physical position follows the
// parameter (motorised or LED faders).
//
// Thread contract: server thread only.
#include "server/interfaces/PotRow.h"

class SliderRow : public PotRow {
public:
    using PotRow::PotRow;
    eControlType GetType() const override { return CONTROL_SLIDER; }
};

class FeedbackSliderRow : public SliderRow {
public:
    using SliderRow::SliderRow;
    // Also moves the physical slider to the parameter's value (0 to 127).
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
};
