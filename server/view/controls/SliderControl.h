#pragma once
// The controls that move along a line or an arc: faders, crossfaders, the phone's
// sliders, the mod wheel and the expression pedal. Their edit panel is the base's
// (Normal or Inverted).
//
// Thread contract: as EditControl.
#include "server/view/controls/EditControl.h"

class SliderControl : public EditControl {
public:
    SliderControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

class XFadeControl : public EditControl {
public:
    XFadeControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

class iPhoneSliderControl : public XFadeControl {
public:
    iPhoneSliderControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

class ModWheelControl : public EditControl {
public:
    ModWheelControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};

class ExpressionControl : public EditControl {
public:
    ExpressionControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    void RenderControl(cairo_t* cr) const override;
};
