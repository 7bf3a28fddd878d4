/*
 * Draws faders, crossfaders, sliders, a wheel and a pedal as cairo shapes. Each constructor first
 * hands the given box to its base class, then replaces parts of it with proportions of the passed
 * width and moves the texts to suit. RenderControl later works from those members, so a changed
 * proportion in a constructor also moves what is drawn. Each drawing starts from one copy of the
 * state, and an unassigned control rests at position 0.
 */
#include "server/view/controls/SliderControl.h"

#include "server/view/widgets/Drawing.h"

#include <cairo.h>

#include <cmath>

namespace {

void Line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    // Drops any path left in the context, which the stroke would otherwise draw as well.
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// The position drawn: 0 for an unassigned control.
double Position(const EditControl::State& s)
{
    return s.assigned ? s.value : 0;
}

} // namespace

SliderControl::SliderControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : EditControl(window, row, index, x, y, w, h)
{
    this->h = 3 * w;
    OffsetText(1.6 * w, 0, 0);
}

void SliderControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    // With w = 0.1 and h = 0.3, base is y + 0.18. The handle's top goes from there to y + 0.01 at
    // position 1, so its centre travels from y + 0.1925 to y + 0.0225, exactly the ends of the
    // track.
    const double cx = x + w / 2, base = y + h / 2 + 0.3 * w;
    cairo_set_line_width(cr, 0.1 * w);
    SetBGCol(cr, s.assigned);
    Line(cr, cx, base + 0.125 * w, cx, base - 1.7 * w + 0.125 * w);
    SetMainCol(cr, s.assigned, s.caught);
    ShowRoundedRect(cr, cx - 0.4 * w, base - 1.7 * w * Position(s), 0.8 * w, 0.25 * w, true, 0.005);
}

XFadeControl::XFadeControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : EditControl(window, row, index, x, y, w, h)
{
    this->h = 1.8 * w;
    // Moving left by 0.4 w while widening to 1.8 w keeps the centre at x + w / 2 of the box passed
    // in.
    this->x = x - 0.4 * w;
    this->w = 1.8 * w;
    OffsetText(0.5 * w, 1.62 * w, 0);
}

void XFadeControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    const double cx = x + w / 2, trackY = y + 0.3 * h;
    cairo_set_line_width(cr, 0.05 * w);
    SetBGCol(cr, s.assigned);
    Line(cr, cx + 0.35 * w + 0.06 * w, trackY, cx - 0.35 * w - 0.06 * w, trackY);
    SetMainCol(cr, s.assigned, s.caught);
    // The handle is 0.12 w wide, so its centre runs from cx - 0.35 w to cx + 0.35 w; the track
    // goes 0.06 w further at both ends.
    ShowRoundedRect(cr, cx - 0.41 * w + 0.7 * w * Position(s), trackY - 0.25 * h, 0.12 * w, 0.5 * h, true, 0.06 * w);
}

iPhoneSliderControl::iPhoneSliderControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w,
                                         double h)
    : XFadeControl(window, row, index, x, y, w, h)
{
    // Taken from the members before they are overwritten: the crossfader's constructor has already
    // moved and widened the box, and the new width is laid around the same centre.
    const double centre = this->x + this->w / 2;
    this->h = w;
    this->w = 6.2 * w;
    this->x = centre - this->w / 2;
    OffsetText(-0.85 * w, 1.24 * w, 2.17 * w);
}

void iPhoneSliderControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    cairo_set_line_width(cr, 0.01 * w);
    SetBGCol(cr, s.assigned);
    ShowRoundedRect(cr, x + 0.014 * w, y + 0.1 * h, 0.7 * w, 0.8 * h, false, 0.005);
    // Passes true in place of the caught flag, so the colour does not react to it here.
    SetMainCol(cr, s.assigned, true);
    // The handle's own width is taken off the travel, leaving 0.64 w, so at position 1 its right
    // edge meets the frame's.
    ShowRoundedRect(cr, x + 0.014 * w + (0.7 * w - 0.06 * w) * Position(s), y + 0.1 * h, 0.06 * w, 0.8 * h, true,
                    0.012 * w);
}

ModWheelControl::ModWheelControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : EditControl(window, row, index, x, y, w, h)
{
    this->h = 2.2 * w;
    OffsetText(0.9 * w, 0, 0);
}

void ModWheelControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    const double cx = x + w / 2;
    SetBGCol(cr, s.assigned);
    cairo_set_line_width(cr, 0.1 * w);
    cairo_new_path(cr);
    // A wedge as the wheel's background: the point at 0.66 h and the 0.25 w wide end at 0.11 h.
    cairo_move_to(cr, cx, y + 0.66 * h);
    cairo_line_to(cr, cx - 0.125 * w, y + 0.11 * h);
    cairo_line_to(cr, cx + 0.125 * w, y + 0.11 * h);
    cairo_close_path(cr);
    cairo_fill(cr);
    SetMainCol(cr, s.assigned, s.caught);
    // The travel is one full w. With w = 0.1 and h = 0.22 the handle's top goes from y + 0.12 to y
    // + 0.02.
    ShowRoundedRect(cr, cx - 0.4 * w, y + 0.5 * h + 0.1 * w - Position(s) * w, 0.8 * w, 0.25 * w, true, 0.005);
}

ExpressionControl::ExpressionControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w,
                                     double h)
    : EditControl(window, row, index, x, y, w, h)
{
    this->h = 1.6 * w;
    this->x = x - 0.4 * w;
    this->w = 1.8 * w;
    OffsetText(0.3 * w, 1.764 * w, 0);
}

void ExpressionControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    cairo_set_line_width(cr, 0.04 * w);
    SetMainCol(cr, s.assigned, true);
    const double px = x + 0.1 * w, py = y + h / 2 - 0.05 * w;
    cairo_new_path(cr);
    cairo_move_to(cr, px, py);
    cairo_line_to(cr, px + 0.8 * w, py);
    // Negative angles point upwards in cairo. The pedal opens about 22.8 degrees at position 0 and
    // about 2.1 at position 1; the 1.1 keeps it from closing to a flat line.
    cairo_arc_negative(cr, px, py, 0.8 * w, 0, -0.115 * (1.1 - Position(s)) * M_PI);
    cairo_line_to(cr, px, py);
    cairo_stroke(cr);
}
