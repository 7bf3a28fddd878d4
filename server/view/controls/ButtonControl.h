#pragma once
// Buttons and their kin (grid pads, round grid buttons, phone buttons, the sustain
// pedal): lit or not. The edit panel offers Normal (one value), Momentary (press and
// release values), Toggle (on and off) and Step (points between two limits), and every
// limit edit keeps the limits consistent with the chosen type.
//
// Thread contract: as EditControl.
#include "server/view/controls/EditControl.h"

class ButtonControl : public EditControl {
public:
    using EditControl::EditControl;

    void SetupUI() override;
    void SetType(int type) override;
    void MaintainType() override;
    void RenderControl(cairo_t* cr) const override;
    // A button leaving the single-value type gets the parameter's whole range back.
    virtual void SwitchFromNormalButton();

protected:
    // Lit, seen from the physical control (flipped for an inverted control).
    static bool On(const State& s) { return s.inverted ? !s.lit : s.lit; }
};

// A square grid pad: no value text.
class MorvaControl : public ButtonControl {
public:
    MorvaControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

// A round grid button, shaped as the grid pad.
class CircularControl : public MorvaControl {
public:
    using MorvaControl::MorvaControl;
    void RenderControl(cairo_t* cr) const override;
};

class iPhoneButtonControl : public ButtonControl {
public:
    iPhoneButtonControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

class SustainControl : public ButtonControl {
public:
    SustainControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};
