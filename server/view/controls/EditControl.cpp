/*
 * Keeps a widget's copied State in step with the Control that its row holds at its index, and
 * turns user input into events or Control edits. UpdateControl is the main path in: ReadState
 * builds a fresh State, ApplyState stores it under the lock, and an event tells the page. Drawing
 * and panel setup work from GetState copies. Mouse, key and drop handlers post events carrying the
 * data id instead of editing the Control. The setters write to the Control first, then store the
 * values it reports back.
 */
#include "server/view/controls/EditControl.h"

#include "server/interfaces/IViewInterface.h"
#include "server/interfaces/IViewRow.h"
#include "server/maps/Control.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/Drawing.h"
#include "server/view/widgets/EditableText.h"
#include "server/view/widgets/PopupMenu.h"
#include "server/view/widgets/StaticText.h"

#include <cairo.h>

#include <cmath>

namespace {

// The values match the order in which the constructor adds the menu items, because Mouse compares
// them with the menu's selection; change both together.
enum MenuItem { MENU_EDIT = 0, MENU_RENAME = 1, MENU_QWERTY = 2 };

// A light grey triangle centred at (cx, cy) pointing right (left for a negative width).
void Triangle(cairo_t* cr, double cx, double cy, double tw, double th)
{
    SetColour(cr, LIGHT_GREY);
    cairo_new_path(cr);
    cairo_move_to(cr, cx - tw / 2, cy - th / 2);
    cairo_line_to(cr, cx - tw / 2, cy + th / 2);
    cairo_line_to(cr, cx + tw / 2, cy);
    cairo_line_to(cr, cx - tw / 2, cy - th / 2);
    cairo_fill(cr);
}

} // namespace

EditControl::EditControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h)
    : BGRect(window, row ? row->GetControlMappedIndex(index) : -1, x, y, w, h, 0.01), row(row), index(index)
{
    // GetDataID is overridden to return this member, so it needs the mapped index before the first
    // ApplyState sets it.
    mappedIndex = dataId;
    auto name = std::make_unique<EditableText>(window, RENAME_CONTROL, dataId, x + 0.05 * w, y + 0.6 * w, 0.9 * w,
                                               0.3 * w, 0.2 * w, -1, true, STATIC_TEXT_COLOUR);
    auto value = std::make_unique<StaticText>(window, x, y + 0.9 * w, w, 0.3 * w, 0.2 * w, StaticText::CENTRE, false,
                                              true, STATIC_TEXT_COLOUR);
    menu.reset(PopupMenu::Create());
    if (row)
        row->BindViewToControl(index, this);
    nameText = AddChild(std::move(name));
    valueText = AddChild(std::move(value));
    // The qualified call skips the override, which would run UpdateControl as well. UpdateControl
    // uses both text pointers, so it can run only after the two AddChild calls.
    View::MarkDirty();
    UpdateControl(false, false, false);
    menu->AddItem("Edit", false);
    menu->AddItem("Rename", false);
    menu->AddItem("Qwerty Assign", false);
}

EditControl::~EditControl()
{
    // The row holds a pointer to this widget from BindViewToControl, which must not outlive it.
    // After Detach the row is null and is left alone.
    if (row)
        row->ClearBinding(this);
}

void EditControl::Detach()
{
    if (row)
        row->ClearBinding(this);
    // With a null row, BoundControl returns null and the setters return early. A later update
    // reads a default State with mapped index -1.
    row = nullptr;
    ui = nullptr;
}

void EditControl::SetInterface(IViewInterface* newUI)
{
    ui = newUI;
    // Only the transport fields change; the rest of the state is kept. The constructor's update
    // ran without an interface, so it could not recognise a transport button.
    State s = GetState();
    _Transport transport = _Transport(-1);
    s.transport = ui && row && ui->IsTransportControl(row, index, transport);
    s.transportType = s.transport ? int(transport) : -1;
    ApplyState(s);
    ShowTexts(s.transport);
}

Control* EditControl::BoundControl() const
{
    // Looked up on each call, not cached, so edits reach whichever Control the row holds at that
    // moment. A non-null result also proves that row is set, which SetField and SetKeystroke rely
    // on.
    return row ? row->GetControlInfo(index) : nullptr;
}

EditControl::State EditControl::GetState() const
{
    std::lock_guard<std::mutex> hold(stateLock);
    return state;
}

void EditControl::ApplyState(const State& s)
{
    std::lock_guard<std::mutex> hold(stateLock);
    state = s;
    // Kept as an atomic beside the state so that GetDataID can read it without taking the lock.
    mappedIndex = s.mappedIndex;
}

EditControl::State EditControl::ReadState(const Control* control) const
{
    State s;
    // Touch is carried over from the old state, since only a touch event in UpdateControl may
    // change it.
    s.touched = GetState().touched;
    s.mappedIndex = row ? row->GetControlMappedIndex(index) : -1;
    _Transport transport = _Transport(-1);
    s.transport = ui && row && ui->IsTransportControl(row, index, transport);
    s.transportType = s.transport ? int(transport) : -1;
    if (!control)
        return s;
    const float raw = control->GetValue();
    s.assigned = control->GetName()[0] != '\0';
    s.caught = control->IsCaught();
    s.max = control->GetMax();
    s.min = control->GetMin();
    s.step = control->GetStep();
    s.high = control->GetHigh();
    s.low = control->GetLow();
    // The sign of the product decides. With min 0, max 100, high 0, low 100 and step 1 it is
    // negative, hence inverted; a step of -1 as well makes it positive again. A step of 0 never
    // counts as inverted.
    s.inverted = (s.max - s.min) * (s.high - s.low) * s.step < 0;
    s.centreBased = control->IsCentreBased();
    s.hasKeystroke = !control->GetKeystrokes().empty();
    s.momentary = s.step == 0 || s.hasKeystroke;
    s.singleValue = s.high == s.low;
    s.lit = control->IsButtonLit(raw);
    s.toggle = control->IsToggle();
    // All three at zero is the pattern that EncoderControl::SetType requests for relative steps.
    s.incrementMode = s.step == 0 && s.high == 0 && s.low == 0;
    s.paramIndex = control->GetParamIndex();
    // For an inverted control a raw 0.25 is stored as 0.75. Widgets that need the raw value apply
    // the same flip again.
    s.value = s.inverted ? 1 - raw : raw;
    for (const KeyEvent& key : control->GetKeystrokes())
        s.keystrokeTexts.push_back(key.GetString());
    return s;
}

void EditControl::ShowTexts(bool transport)
{
    nameText->Show(!transport);
    valueText->Show(valueShown && !transport);
}

void EditControl::UpdateControl(bool fromHardware, bool touchEvent, bool redraw)
{
    const Control* control = BoundControl();
    State s = ReadState(control);
    // News from the hardware stores the state and posts an event with 0, leaving the texts alone.
    // Other changes also refresh both texts, inform the window if this control is selected, and
    // post 1.
    if (fromHardware) {
        if (touchEvent)
            s.touched = control && control->IsTouched();
        ApplyState(s);
        // The end of a touch is stored but not announced, so letting go of a control posts no
        // change.
        if (!touchEvent || s.touched)
            PostEvent({CONTROL_CHANGED, 0, "", s.mappedIndex});
    } else {
        ApplyState(s);
        nameText->MarkDirty();
        valueText->MarkDirty();
        nameText->SetCaption(control ? control->GetName() : "");
        valueText->SetText(control ? control->GetValueString() : "");
        if (HasEmphasis() && window)
            window->SelectedControlValueChanged(this);
        PostEvent({CONTROL_CHANGED, 1, "", s.mappedIndex});
    }
    ShowTexts(s.transport);
    if (redraw)
        RequestRedraw();
}

void EditControl::NotifyControl(bool fromHardware, bool touchEvent)
{
    UpdateControl(fromHardware, touchEvent, true);
}

bool EditControl::IsTransportControl(_Transport* transport) const
{
    const State s = GetState();
    if (transport)
        *transport = _Transport(s.transport ? s.transportType : -1);
    return s.transport;
}

bool EditControl::IsSelectable() const
{
    return !GetState().transport;
}

// Drawing -----------------------------------------------------------------------------------

void EditControl::Draw(cairo_t* cr)
{
    const State s = GetState();
    if (s.transport) {
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        ShowRoundedRect(cr, x + 0.003, y + 0.003, w - 0.006, h - 0.006, true, 0.01);
        const double cx = x + w / 2, cy = y + h / 2, q = w / 4, r = h / 4;
        switch (s.transportType) {
        case TRANSPORT_PLAY: Triangle(cr, cx, cy, q, r); break;
        case TRANSPORT_STOP:
            SetColour(cr, LIGHT_GREY);
            cairo_rectangle(cr, cx - q / 2, cy - q / 2, q, q);
            cairo_fill(cr);
            break;
        case TRANSPORT_RECORD:
            SetColour(cr, HIGHLIGHT_RED);
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy, q / 2, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        case TRANSPORT_LOOP: {
            cairo_select_font_face(cr, "Helvetica", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 0.015);
            SetColour(cr, LIGHT_GREY);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, "loop", &extents);
            // Cairo places text by the left end of its baseline, so x moves back half the text
            // width and y drops a little below the centre.
            cairo_move_to(cr, cx - extents.width / 2, cy + 0.3 * extents.height);
            cairo_show_text(cr, "loop");
            break;
        }
        case TRANSPORT_FORWARD:
            // Each triangle is q wide and centred q / 2 from the middle, so the pair meets at cx.
            Triangle(cr, cx + q / 2, cy, q, r);
            Triangle(cr, cx - q / 2, cy, q, r);
            break;
        case TRANSPORT_REWIND:
            Triangle(cr, cx + q / 2, cy, -q, r);
            Triangle(cr, cx - q / 2, cy, -q, r);
            break;
        default: break;
        }
        return;
    }
    // A keystroke assignment takes precedence over the selection colour and shows selection by a
    // brighter gold. RenderControl comes last so that the picture lies over these backgrounds.
    const bool selectedNow = HasEmphasis();
    if (s.hasKeystroke) {
        SetColour(cr, selectedNow ? GOLD : DIM_GOLD);
        DrawRect(cr);
    } else if (selectedNow) {
        SetColour(cr, DIM_RED);
        DrawRect(cr);
    } else if (IsActive()) {
        SetColour(cr, HOVER_VEIL);
        DrawRect(cr);
    }
    if (hover && !selectedNow) {
        SetColour(cr, HOVER_VEIL);
        DrawRect(cr);
    }
    RenderControl(cr);
}

// Input -------------------------------------------------------------------------------------

bool EditControl::Mouse(double px, double py, bool down, bool dragging, bool, bool right)
{
    if (!down)
        return false;
    const int id = GetDataID();
    if (right && hover && !dragging) {
        // The widget itself may be destroyed while the menu is open. The weak pointer is a local,
        // so it can still be tested then, and no member may be touched until that test has passed.
        const std::weak_ptr<const void> alive = Watch();
        const bool chosen = menu->Show(window, px, py);
        // The page may have been rebuilt while the menu was up.
        if (alive.expired())
            return true;
        if (!chosen)
            return false;
        switch (menu->GetSelection()) {
        case MENU_QWERTY:
            PostEvent({SELECT_CONTROL, id, "", -1});
            if (window)
                window->ShowEditPanel(true, 1);
            break;
        case MENU_RENAME: nameText->Enter(); break;
        case MENU_EDIT:
            PostEvent({SELECT_CONTROL, id, "", -1});
            if (window)
                window->ShowEditPanel(true, 0);
            break;
        default: break;
        }
        // Choosing the same item again must count as a choice.
        menu->SetSelection(-1);
        return true;
    }
    if (hover && !dragging && IsSelectable()) {
        PostEvent({SELECT_CONTROL, id, "", -1});
        if (window)
            window->ShowEditPanel(true, -1);
        return true;
    }
    return false;
}

bool EditControl::OnEnter()
{
    // The first Return selects the control; a further one, once it is selected, starts editing the
    // name.
    if (HasEmphasis())
        nameText->Enter();
    else
        PostEvent({SELECT_CONTROL, GetDataID(), "", -1});
    return true;
}

bool EditControl::OnClear()
{
    PostEvent({CLEAR_CONTROL, GetDataID(), "", -1});
    return true;
}

void EditControl::MarkDirty()
{
    View::MarkDirty();
    UpdateControl(false, false, false);
}

bool EditControl::ServerThreadEvent(const Event& event)
{
    // The event carries the data id of the control to rename, so each widget must ignore those
    // meant for others. Transport buttons refuse renaming.
    if (event.type != RENAME_CONTROL || event.extra != GetDataID() || !IsSelectable())
        return false;
    SetName(event.text);
    if (row)
        row->NotifyClient(index);
    if (HasEmphasis() && window)
        window->SelectedControlNameChanged(this);
    return true;
}

EditControl::Data EditControl::CreateData()
{
    return {1, GetDataID()};
}

bool EditControl::CanReceiveData(const Data& data) const
{
    return data.kind == 1 && IsSelectable();
}

void EditControl::ReceiveData(const Data& data)
{
    // Dropping a control on itself does nothing. Otherwise the swap is posted before the
    // selection, which names this widget's own id, the place of the drop.
    if (!CanReceiveData(data) || data.id == GetDataID())
        return;
    PostEvent({SWAP_CONTROLS, data.id, "", GetDataID()});
    PostEvent({SELECT_CONTROL, GetDataID(), "", -1});
}

// The edit panel ---------------------------------------------------------------------------

void EditControl::SetEditField(int field, const std::string& label, bool shown) const
{
    if (!window)
        return;
    if (ViewWindow::EditField* f = window->GetEditField(field)) {
        f->label = label;
        f->shown = shown;
    }
}

void EditControl::OfferTypes(std::vector<std::string> names)
{
    if (!window)
        return;
    window->SetTypes(std::move(names));
    window->UpdateEditPanel(this);
}

void EditControl::SetupUI()
{
    // With keystrokes assigned only the High field remains, relabelled, since limits have no use
    // there. The positions in the type list are the numbers SetType receives.
    const bool keys = GetState().hasKeystroke;
    SetEditField(EDIT_MIN, keys ? "" : "Min", !keys);
    SetEditField(EDIT_MAX, keys ? "" : "Max", !keys);
    SetEditField(EDIT_LOW, keys ? "" : "From", !keys);
    SetEditField(EDIT_HIGH, keys ? "Keystroke" : "To", true);
    SetEditField(EDIT_STEP, "", false);
    OfferTypes({"Normal", "Inverted"});
}

void EditControl::SetType(int kind)
{
    // Kinds other than 0 and 1 are stored without touching the Control; PotControl relies on this
    // for its third type.
    type = kind;
    if (kind == 0)
        SetInverted(false);
    else if (kind == 1)
        SetInverted(true);
}

// Edits of the Control ---------------------------------------------------------------------

void EditControl::SetInverted(bool inverted)
{
    State s = GetState();
    // Equal limits cannot be reversed, so the whole range is restored first and the state read
    // again, because SetLimits has changed it.
    if (s.high == s.low) {
        SetLimits(s.max, s.min, s.step);
        s = GetState();
    }
    const float stepBy = s.step == 0 ? 1.0f : s.step;
    // Sorting the limits first makes the result independent of their current order, so repeating a
    // call does not flip them back. With limits 20 and 100, inverted asks for high 20 and low 100,
    // and normal for the reverse.
    const float lo = float(Control::Truncate(std::min(s.high, s.low)));
    const float hi = float(Control::Truncate(std::max(s.high, s.low)));
    if (inverted)
        SetLimits(lo, hi, stepBy);
    else
        SetLimits(hi, lo, stepBy);
}

void EditControl::SetLimits(float high, float low, float step)
{
    Control* control = BoundControl();
    if (!control)
        return;
    control->SetLimits(high, low, step);
    // Stores what the Control reports, which may differ from the request. Derived flags such as
    // inverted and singleValue keep their old values until the next ReadState.
    State s = GetState();
    s.high = control->GetHigh();
    s.low = control->GetLow();
    s.step = control->GetStep();
    ApplyState(s);
}

void EditControl::SetField(void (Control::*set)(float), float (Control::*get)() const, float State::*field,
                           float value)
{
    Control* control = BoundControl();
    if (!control)
        return;
    (control->*set)(value);
    row->NotifyClient(index);
    // The state is fetched after NotifyClient, so if that call leads to an update of this widget,
    // the newer state is extended and not overwritten by an older copy.
    State s = GetState();
    s.*field = (control->*get)();
    ApplyState(s);
}

void EditControl::SetLow(float v)
{
    SetField(&Control::SetLow, &Control::GetLow, &State::low, v);
}

void EditControl::SetHigh(float v)
{
    SetField(&Control::SetHigh, &Control::GetHigh, &State::high, v);
}

void EditControl::SetStep(float v)
{
    SetField(&Control::SetStep, &Control::GetStep, &State::step, v);
}

void EditControl::SetMin(float v)
{
    SetField(&Control::SetMin, &Control::GetMin, &State::min, v);
}

void EditControl::SetMax(float v)
{
    SetField(&Control::SetMax, &Control::GetMax, &State::max, v);
}

void EditControl::SetName(const std::string& name)
{
    if (Control* control = BoundControl())
        control->SetName(name.c_str());
}

void EditControl::SetKeystroke(std::vector<KeyEvent> keys)
{
    Control* control = BoundControl();
    if (!control)
        return;
    control->SetKeystroke(keys);
    SetSecondaryHighlight(!keys.empty());
    row->NotifyClient(index);
}

// Texts ------------------------------------------------------------------------------------

void EditControl::AttachName(std::unique_ptr<EditableText> text)
{
    if (!text)
        return;
    // The text pointers are plain pointers to children held by the widget, so the old child is
    // removed and the pointer replaced together. A null argument keeps the present text.
    RemoveChild(nameText);
    nameText = AddChild(std::move(text));
}

void EditControl::AttachValue(std::unique_ptr<StaticText> text)
{
    if (!text)
        return;
    RemoveChild(valueText);
    valueText = AddChild(std::move(text));
}

namespace {

void Offset(View::View& text, double dy, double width, double dx)
{
    text.SetY(text.GetY() + dy);
    // A new width keeps the text's centre: 0.9w at x + 0.05w narrowed to 0.8w moves to x + 0.1w. A
    // width of 0 leaves the size alone, and dx is applied afterwards.
    if (width > 0) {
        text.SetX(text.GetX() + (text.GetW() - width) / 2);
        text.SetWidth(width);
    }
    if (dx != 0)
        text.SetX(text.GetX() + dx);
}

} // namespace

void EditControl::OffsetName(double dy, double width, double dx)
{
    Offset(*nameText, dy, width, dx);
}

void EditControl::OffsetValue(double dy, double width, double dx)
{
    Offset(*valueText, dy, width, dx);
}

void EditControl::OffsetText(double dy, double width, double dx)
{
    OffsetName(dy, width, dx);
    OffsetValue(dy, width, dx);
}
