/*
 * Maps an encoder's limits to its three panel types and draws its ring. SetupUI reads the type
 * from the state, while SetType writes limits from which ReadState later derives the same type.
 * DrawEncoder is shared with the pot, which passes its own highlight flag.
 */
#include "server/view/controls/EncoderControl.h"

#include "server/view/ViewWindow.h"
#include "server/view/widgets/Drawing.h"

#include <cairo.h>

#include <cmath>

EncoderControl::EncoderControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : EditControl(window, row, index, x, y, w, h)
{
    this->h = 1.6 * w;
    OffsetText(0.3 * w, 0, 0);
}

void EncoderControl::SetupUI()
{
    const State s = GetState();
    const bool labelled = !s.incrementMode && !s.hasKeystroke;
    type = s.incrementMode ? 2 : s.inverted ? 1 : 0;
    const bool shown = labelled;
    SetEditField(EDIT_MIN, labelled ? "Min" : "", shown);
    SetEditField(EDIT_MAX, labelled ? "Max" : "", shown);
    SetEditField(EDIT_STEP, labelled ? "Points x Size" : "", shown);
    SetEditField(EDIT_LOW, labelled ? "From" : "", shown);
    SetEditField(EDIT_HIGH, labelled ? "To" : "", shown);
    OfferTypes({"Normal", "Inverted", "Increment/Decrement"});
}

void EncoderControl::SetType(int kind)
{
    type = kind;
    // Zero limits and step mark relative mode. Going back to Normal from there with a range of 0
    // to 100, SetInverted first restores 100 and 0, then turns the zero step into 1.
    if (kind == 2)
        SetLimits(0, 0, 0);
    else if (kind == 0 || kind == 1)
        SetInverted(kind == 1);
}

void EncoderControl::SwitchFromIncrementEncoder()
{
    const State s = GetState();
    if (s.high == s.low)
        SetLimits(s.max, s.min, s.step);
}

void EncoderControl::DrawEncoder(cairo_t* cr, bool highlight) const
{
    const State s = GetState();
    const double u = s.assigned ? s.value : 0;
    const double cx = x + w / 2, cy = y + h / 2 - 0.3 * w;

    SetBGCol(cr, s.assigned);
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.05 * w);
    cairo_arc(cr, cx, cy, 0.38 * w, -1.25 * M_PI, 0.25 * M_PI);
    cairo_stroke(cr);

    SetMainCol(cr, s.assigned, highlight);
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.1 * w);
    // Maps 0 to -1.25 pi (lower left), 0.5 to -0.5 pi (top) and 1 to 0.25 pi (lower right); cairo
    // angles grow clockwise on screen.
    const double end = (1.5 * u - 1.25) * M_PI;
    const double r = 0.4 * w;
    if (s.centreBased) {
        // Below the centre the arc must run backwards, or cairo would go the long way round.
        if (u >= 0.5)
            cairo_arc(cr, cx, cy, r, -0.5 * M_PI, end);
        else
            cairo_arc_negative(cr, cx, cy, r, -0.5 * M_PI, end);
    } else if (s.inverted) {
        cairo_arc_negative(cr, cx, cy, r, 0.25 * M_PI, end);
    } else {
        cairo_arc(cr, cx, cy, r, -1.25 * M_PI, end);
    }
    // The arc's end is the current point, so this line becomes the pointer.
    cairo_line_to(cr, cx, cy);
    cairo_stroke(cr);
}
