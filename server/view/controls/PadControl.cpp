/*
 * Draws a drum pad whose fill strengthens with its value, and two touch pads marked by a line at
 * the value. The touch pads share PadBase, which records the drawing area in pad; XPadControl and
 * YPadControl then enlarge the widget to fit their texts without moving the picture.
 */
#include "server/view/controls/PadControl.h"

#include "server/view/widgets/Drawing.h"

#include <cairo.h>

DrumpadControl::DrumpadControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : EditControl(window, row, index, x, y, w, h)
{
    this->h = 1.6 * w;
    OffsetText(0.35 * w, 0, 0);
}

void DrumpadControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    // Recovers the raw value, which then serves as the fill's opacity: 0 leaves only the outline,
    // 1 fills it fully.
    const double parameter = s.inverted ? 1 - s.value : s.value;
    const double rx = x + w / 2 - 0.4 * w, ry = y + h / 2 - 0.7 * w;
    cairo_set_line_width(cr, 0.05 * w);
    SetMainCol(cr, s.assigned, true);
    ShowRoundedRect(cr, rx, ry, 0.8 * w, 0.75 * w, false, 0.005);
    SetMainColAlpha(cr, s.assigned, s.assigned ? parameter : 0);
    ShowRoundedRect(cr, rx, ry, 0.8 * w, 0.75 * w, true, 0.005);
}

PadBase::PadBase(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : EditControl(window, row, index, x, y, w, h)
{
    this->x = x - 0.3 * w;
    this->w = 1.6 * w;
    this->h = 1.7 * w;
    // Saved before y is shifted, and from the members already widened, so later changes to the
    // widget's bounds do not affect drawing.
    pad = {this->x, y, this->w, this->h};
    this->y = y - 0.05 * w;
}

void PadBase::RenderBase(cairo_t* cr, const State& s, double& left, double& top) const
{
    const double W = pad.w, H = pad.h;
    left = pad.x + 0.1 * W;
    top = pad.y + H / 2 - 0.457 * W;
    cairo_set_line_width(cr, 0.05 * W);
    SetMainCol(cr, s.assigned, true);
    ShowRoundedRect(cr, left, top, 0.8 * W, 0.6 * W, false, 0.005);
    // Left set for the caller, whose value line is stroked with this width and colour.
    cairo_set_line_width(cr, 0.03 * W);
    SetMainColAlpha(cr, s.assigned, 0.7);
}

XPadControl::XPadControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : PadBase(window, row, index, x, y, w, h)
{
    this->h = 1.1 * 1.7 * w;
    OffsetText(0.6 * w, 1.568 * w, 0);
}

void XPadControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    double left = 0, top = 0;
    RenderBase(cr, s, left, top);
    const double W = pad.w, m = 0.06 * W, u = s.assigned ? s.value : 0;
    // The line travels 0.68W between the margins, from left + 0.06W at 0 to left + 0.74W at 1.
    const double lineX = left + m + (0.8 * W - 2 * m) * u;
    cairo_new_path(cr);
    cairo_move_to(cr, lineX, top + m);
    cairo_line_to(cr, lineX, top + 0.6 * W - m);
    cairo_stroke(cr);
}

YPadControl::YPadControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : PadBase(window, row, index, x, y, w, h)
{
    this->w = 3.25 * w;
    // Puts the pad's centre at three quarters of the widened widget, leaving room on the left for
    // the texts, which move there by 1.6w.
    this->x = pad.x + pad.w / 2 - 0.75 * this->w;
    this->h = 0.75 * 1.7 * w;
    OffsetText(-0.3 * w, 1.568 * w, -1.6 * w);
}

void YPadControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    double left = 0, top = 0;
    RenderBase(cr, s, left, top);
    const double W = pad.w, m = 0.06 * W, u = s.assigned ? s.value : 0;
    // Screen y grows downwards, so 1 - u puts the highest value at the top margin.
    const double lineY = top + m + (0.6 * W - 2 * m) * (1 - u);
    cairo_new_path(cr);
    cairo_move_to(cr, left + m, lineY);
    cairo_line_to(cr, left + 0.8 * W - m, lineY);
    cairo_stroke(cr);
}
