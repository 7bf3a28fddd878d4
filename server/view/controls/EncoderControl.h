#pragma once
// Encoders and pots: a 270 degree ring open at the bottom with the value arc and a
// pointer. The edit panel offers Normal, Inverted and Increment/Decrement (relative
// steps); the pot draws red until its value is picked up and keeps Increment/Decrement
// as a stored choice only.
//
// Thread contract: as EditControl.
#include "server/view/controls/EditControl.h"

class EncoderControl : public EditControl {
public:
    EncoderControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);

    void SetupUI() override;
    void SetType(int type) override;
    void RenderControl(cairo_t* cr) const override { DrawEncoder(cr, true); }
    // Back to the parameter's whole range when leaving relative steps.
    virtual void SwitchFromIncrementEncoder();
    virtual void DrawEncoder(cairo_t* cr, bool highlight) const;
};

class PotControl : public EncoderControl {
public:
    using EncoderControl::EncoderControl;
    void SetType(int type) override { EditControl::SetType(type); }
    void RenderControl(cairo_t* cr) const override { DrawEncoder(cr, GetState().caught); }
};
