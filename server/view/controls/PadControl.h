#pragma once
// Pads: the drum pad, which glows with the parameter's value, and the two axes of an X/Y
// touch pad, two controls drawn over one shared pad box with a line for each axis.
//
// Thread contract: as EditControl.
#include "server/view/controls/EditControl.h"

class DrumpadControl : public EditControl {
public:
    DrumpadControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

class PadBase : public EditControl {
public:
    PadBase(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);

    struct Box {
        double x, y, w, h;
    };
    const Box& GetPadBox() const { return pad; }

protected:
    // The pad's frame; the left and top edges of its inner area come back.
    void RenderBase(cairo_t* cr, const State& s, double& left, double& top) const;

    Box pad;
};

class XPadControl : public PadBase {
public:
    XPadControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

class YPadControl : public PadBase {
public:
    YPadControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};
