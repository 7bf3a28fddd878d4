/*
 * Draws the button-like widgets and translates between a button's limits and the types offered in
 * its edit panel. SetupUI derives the type from the copied state. SetType goes the other way: it
 * stores the chosen type, then adjusts low, high and step through the EditControl setters to fit
 * it. Both finish with UpdateEditPanel, so the panel is refreshed after labels and values are
 * settled. The subclasses differ in geometry, texts and drawing, and their constructors resize the
 * widget after the base constructor has placed the texts.
 */
#include "server/view/controls/ButtonControl.h"

#include "server/maps/Control.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/Drawing.h"
#include "server/view/widgets/StaticText.h"

#include <cairo.h>

#include <cmath>

void ButtonControl::SetupUI()
{
    const State s = GetState();
    std::vector<std::string> types;
    if (!s.hasKeystroke)
        types = {"Normal", "Momentary", "Toggle", "Step"};
    if (window)
        window->SetTypes(types);
    SetEditField(EDIT_MIN, "Min", true);
    SetEditField(EDIT_MAX, "Max", true);
    // This test must come before the step test. MaintainType gives a Normal button equal limits
    // and step 0, so with the order swapped it would be presented as Momentary.
    if (s.hasKeystroke || s.singleValue) {
        SetEditField(EDIT_HIGH, s.hasKeystroke ? "Keystroke" : "Value", true);
        if (s.hasKeystroke) {
            SetEditField(EDIT_MIN, "", false);
            SetEditField(EDIT_MAX, "", false);
        }
        SetEditField(EDIT_LOW, "", false);
        SetEditField(EDIT_STEP, "", false);
        type = 0;
    } else if (s.step == 0) {
        SetEditField(EDIT_HIGH, "Press", true);
        SetEditField(EDIT_LOW, "Release", true);
        SetEditField(EDIT_STEP, "", false);
        type = 1;
    } else if (s.toggle) {
        SetEditField(EDIT_HIGH, "On", true);
        SetEditField(EDIT_LOW, "Off", true);
        SetEditField(EDIT_STEP, "", false);
        type = 2;
    } else {
        SetEditField(EDIT_HIGH, "To", true);
        SetEditField(EDIT_LOW, "From", true);
        SetEditField(EDIT_STEP, "Points x Size", true);
        type = 3;
    }
    if (window)
        window->UpdateEditPanel(this);
}

void ButtonControl::SetType(int kind)
{
    type = kind;
    if (kind != 0)
        SwitchFromNormalButton();
    MaintainType();
    if (window)
        window->UpdateEditPanel(this);
}

void ButtonControl::SwitchFromNormalButton()
{
    const State s = GetState();
    // Equal limits would make press and release send the same value and give a toggle a step of 0.
    // With high and low both 64 in a range of 0 to 127, this asks for high 127 and low 0.
    if (s.high == s.low)
        SetLimits(s.max, s.min, s.step);
}

void ButtonControl::MaintainType()
{
    switch (type) {
    case 0:
        SetLow(GetState().high);
        SetStep(0);
        break;
    case 1: SetStep(0); break;
    case 2: {
        const State s = GetState();
        // The step is signed and spans the whole range: high 0 and low 127 give -127. In
        // ReadState's product the two signs cancel, so a toggle with swapped limits does not count
        // as inverted while max is above min.
        SetStep(s.high - s.low);
        break;
    }
    case 3: {
        const State s = GetState();
        // Keeps a step that is already fine enough; a coarser one, such as a toggle may leave
        // behind, is replaced by an 11-point division.
        if (Control::StepToDivs(s.step, s.low, s.high) <= 2)
            SetStep(Control::DivsToStep(11, s.low, s.high));
        break;
    }
    default: break;
    }
}

void ButtonControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    cairo_set_line_width(cr, 0.05 * w);
    SetMainCol(cr, s.assigned, true);
    ShowRoundedRect(cr, x + 0.1 * w, y + h / 2 - w / 2, 0.8 * w, 0.3 * w, s.assigned && On(s), 0.005);
}

MorvaControl::MorvaControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : ButtonControl(window, row, index, x, y, w, h)
{
    this->h = 0.5 * w;
    OffsetText(-0.5 * w, 0.8 * w, 0);
    // The base constructor has already shown the value text, so it is hidden here; the flag keeps
    // ShowTexts from bringing it back at the next update.
    valueShown = false;
    valueText->Show(false);
}

void MorvaControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    cairo_set_line_width(cr, 0.02 * w);
    SetMainCol(cr, s.assigned, true);
    ShowRoundedRect(cr, x + 0.1 * h, y + 0.1 * h, w - 0.2 * h, h - 0.2 * h, s.assigned && On(s), 0.005);
}

void CircularControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.02 * w);
    SetMainCol(cr, s.assigned, true);
    cairo_arc(cr, x + w / 2, y + h / 2, 0.4 * h, 0, 2 * M_PI);
    if (On(s) && s.assigned)
        cairo_fill(cr);
    else
        cairo_stroke(cr);
}

iPhoneButtonControl::iPhoneButtonControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w,
                                         double h)
    : ButtonControl(window, row, index, x, y, w, h)
{
    this->h = w;
    OffsetText(-0.5 * w, 0.8 * w, 0);
}

void iPhoneButtonControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    const double rx = x + 0.1 * h, ry = y + 0.1 * h, rw = w - 0.2 * h, rh = h - 0.2 * h;
    if (s.assigned && On(s)) {
        SetBGCol(cr, s.assigned);
        ShowRoundedRect(cr, rx, ry, rw, rh, true, 0.005);
    }
    cairo_set_line_width(cr, 0.02 * w);
    SetMainCol(cr, s.assigned, true);
    ShowRoundedRect(cr, rx, ry, rw, rh, false, 0.005);
}

SustainControl::SustainControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : ButtonControl(window, row, index, x, y, w, h)
{
    this->h = 1.6 * w;
    // The widget grows to 1.8w but starts 0.4w further left, so its centre stays at x + 0.5w. The
    // bare names here are the parameters, not the members.
    this->x = x - 0.4 * w;
    this->w = 1.8 * w;
    OffsetText(0.3 * w, 1.764 * w, 0);
}

void SustainControl::RenderControl(cairo_t* cr) const
{
    const State s = GetState();
    // Undoes the flip made in ReadState, so the pedal fills for any raw value above 0, whichever
    // way its limits run.
    const double parameter = s.inverted ? 1 - s.value : s.value;
    cairo_set_line_width(cr, 0.04 * w);
    SetMainColAlpha(cr, s.assigned, 0.7);
    const double rx = x + w / 2 - 0.4 * w, ry = y + h / 2 - 0.35 * w;
    ShowRoundedRect(cr, rx, ry, 0.8 * w, 0.3 * w, s.assigned && parameter > 0, 0.005);
    SetMainCol(cr, s.assigned, true);
    cairo_new_path(cr);
    for (const double dy : {0.075, 0.15, 0.225}) {
        cairo_move_to(cr, rx + 0.08 * w, ry + dy * w);
        cairo_line_to(cr, rx + 0.8 * w - 0.08 * w, ry + dy * w);
    }
    cairo_stroke(cr);
}
