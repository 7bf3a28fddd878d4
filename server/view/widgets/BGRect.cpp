/*
 * Paints a rounded rectangle whose colour is chosen from atomic flags each time it is drawn. A
 * flag change only asks for a redraw, and the hover variant paints the same shape again in a
 * translucent colour on top.
 */
#include "server/view/widgets/BGRect.h"

#include "server/view/widgets/Drawing.h"

#include <cairo.h>

BGRect::BGRect(ViewWindow* window, int dataId, double x, double y, double w, double h, double radius)
    : View(window, dataId, x, y, w, h), radius(radius)
{
}

void BGRect::SetFlag(std::atomic<bool>& flag, bool on)
{
    // The exchange returns the old value, so setting a flag to what it already holds asks for no
    // redraw.
    if (flag.exchange(on) != on)
        RequestRedraw();
}

void BGRect::DrawRect(cairo_t* cr) const
{
    ShowRoundedRect(cr, x + 0.001, y + 0.001, w - 0.002, h - 0.002, true, radius);
}

void BGRect::Draw(cairo_t* cr)
{
    // Secondary is tested first, then inactive, so emphasis on an inactive rectangle still gives
    // dark grey.
    SetColour(cr, secondary ? GOLD : !active ? DARK_GREY : emphasis ? HIGHLIGHT_RED : DIM_RED);
    DrawRect(cr);
    if (outline) {
        SetColour(cr, LIGHT_GREY);
        cairo_set_line_width(cr, 0.005);
        // The inset is half the line width, so the stroke's outer edge lands on the widget's
        // bounds.
        ShowRoundedRect(cr, x + 0.0025, y + 0.0025, w - 0.005, h - 0.005, false, radius);
    }
}

void MouseoverBGRect::Draw(cairo_t* cr)
{
    BGRect::Draw(cr);
    if (hover) {
        SetColour(cr, HOVER_VEIL);
        DrawRect(cr);
    }
}
