/*
 * Keeps the edit controls of a mapping page in step with the map, the window's edit panel and the
 * hardware. Events that change the selection push a request, which the next Draw hands to
 * UpdateSelection; that moves the emphasis, fills or empties the panel and queues map work for the
 * next ServerThreadUpdate. A request for the control already selected is dropped unless it is
 * forced or selected was cleared first, so edits that must refresh the panel do one or the other.
 * Commands to the map go through ui, which OnSourceGone sets to null.
 */
#include "server/view/ControlsRootView.h"

#include "common/MessageBox.h"
#include "server/clients/ServerClient.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/IViewInterface.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Control.h"
#include "server/maps/Keyboard.h"
#include "server/view/EditFieldRange.h"
#include "server/view/ViewWindow.h"
#include "server/view/controls/EditControl.h"
#include "server/view/widgets/StaticText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

ControlsRootView::ControlsRootView(ViewWindow* window, IViewInterface* ui)
    : RootView(window), ui(ui), device(ui ? ui->GetViewingDevice() : nullptr)
{
    if (window) {
        window->ShowToolbar(true);
        window->EnableEditPanel(true);
    }
}

ControlsRootView::~ControlsRootView()
{
    // The controls go before the queue of requests that points at them.
    controls.clear();
    ClearChildren();
}

void ControlsRootView::OnSourceGone()
{
    // Every row a layout placed is one of the interface's own.
    ui = nullptr;
    // The device was cached from the interface at construction, so it is dropped together with it.
    device = nullptr;
    for (EditControl* control : controls)
        control->Detach();
}

void ControlsRootView::AddControl(eControlType type, IViewRow* row, int index, double x, double y, double w, double h)
{
    placed.push_back({type, row, index, x, y, w, h});
}

void ControlsRootView::AddControl(std::unique_ptr<EditControl> control)
{
    if (!control)
        return;
    // The control gets its interface before it joins the page. The children own it; controls holds
    // plain pointers that are valid only as long as the children are.
    control->SetInterface(ui);
    controls.push_back(AddChild(std::move(control)));
}

// Calls virtual functions, so it has to run from the constructor of the finished page: during this
// base's constructor the calls would reach the empty versions here. The selection is cleared
// directly instead of through the queue, which empties the edit panel at once and leaves a client
// name update for the next tick.
void ControlsRootView::Initialise()
{
    UpdateClientName();
    NotifyParamCountChange();
    NotifyLearnChange();
    NotifyPageChange();
    NotifyKeyboardChange();
    NotifyEditStateChange();
    UpdateSelection(nullptr);
}

void ControlsRootView::RunOnServerThread(std::function<void()> work)
{
    std::lock_guard<std::mutex> hold(pendingLock);
    pending.push_back(std::move(work));
}

void ControlsRootView::ServerThreadUpdate(long)
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> hold(pendingLock);
        // Takes the whole batch under the lock and runs it after the lock is released. Work may
        // therefore call RunOnServerThread itself without deadlocking on the mutex; what it adds
        // runs in the next tick, not in this one.
        work.swap(pending);
    }
    for (const auto& fn : work)
        fn();
}

EditControl* ControlsRootView::FindControl(int dataId) const
{
    // Negative ids mean no control, which is how DESELECT, passing -1, clears the selection.
    if (dataId < 0)
        return nullptr;
    for (EditControl* control : controls)
        if (control->GetDataID() == dataId)
            return control;
    return nullptr;
}

// Selection ---------------------------------------------------------------------------------

void ControlsRootView::SelectControl(EditControl* control, bool force)
{
    if (control == selected && !force)
        return;
    // selected does not change here but in UpdateSelection, so until the next draw it still names
    // the earlier control.
    selectionRequests.Push(control);
    RequestRedraw();
}

void ControlsRootView::Draw(cairo_t*)
{
    // Only the last request counts. The test is on an empty list and not on a null pointer,
    // because null is a valid request that deselects.
    const std::vector<EditControl*> requests = selectionRequests.Collapse();
    if (!requests.empty())
        UpdateSelection(requests.back());
}

void ControlsRootView::UpdateSelection(EditControl* control)
{
    // Off before on: a forced request can name the control that is already selected, and the
    // reverse order would leave it without emphasis.
    if (EditControl* previous = selected)
        previous->SetEmphasis(false);
    if (control) {
        // Learning the control changes the map: that is the server thread's work.
        const int id = control->GetDataID();
        // ui is tested when the work runs, not when it is queued, since OnSourceGone may come in
        // between. The id is captured because LearnControlFromUI takes an id.
        RunOnServerThread([this, id] {
            if (ui && ui->Learn())
                ui->LearnControlFromUI(id);
        });
        control->SetEmphasis(true);
        control->SetupUI();
        UpdateCtrlName(control);
    } else {
        if (window)
            window->UpdateEditPanel(nullptr);
        RunOnServerThread([this] { UpdateClientName(); });
        SelectChild(nullptr);
    }
    selected = control;
}

void ControlsRootView::OnSelect(int dataId)
{
    EditControl* control = FindControl(dataId);
    // An unknown id finds null, so it deselects like -1, and does nothing when no control is
    // selected.
    if (control == selected)
        return;
    SelectControl(control, false);
    SelectChild(control);
}

void ControlsRootView::OnDelete(int dataId)
{
    EditControl* control = FindControl(dataId);
    if (!control)
        return;
    // Index -1 takes the parameter away from the control; ASSIGN_PARAMETER makes the same call
    // with a real index.
    if (IViewRow* row = control->GetRow())
        row->RemapControl(control->GetIndex(), -1);
    if (control == selected) {
        // Clearing selected lets the unforced request through, so the panel is filled again for
        // the control that has just lost its parameter.
        selected = nullptr;
        SelectControl(control, false);
    }
}

// The header ---------------------------------------------------------------------------------

void ControlsRootView::OnFocus(int dataId, bool refresh)
{
    EditControl* control = FindControl(dataId);
    if (!control)
        return;
    // A refresh only rewrites the name if this control is the one shown; it neither restarts the
    // times nor changes which control is shown.
    if (refresh) {
        if (control == shown)
            UpdateCtrlName(shown);
        return;
    }
    // Only a repeated event from the shown control starts the times. The first event of control 7
    // shows it, the second sets the hold to 1800 and the lock to 200, and events of control 8 are
    // then ignored while the lock is above 0.
    if (control == shown) {
        holdTime = HOLD_MS;
        lockTime = LOCK_MS;
        return;
    }
    if (lockTime > 0)
        return;
    UpdateCtrlName(control);
    if (shown)
        shown->SetActive(false);
    shown = control;
    shown->SetActive(true);
}

void ControlsRootView::ShowPageNumber(StaticText* text)
{
    // The interface counts pages from 0 and the text from 1; without an interface it reads "Page
    // 1/1".
    const int page = ui ? ui->GetPage() + 1 : 1;
    const int pages = ui ? ui->GetNumPages() : 1;
    char number[64];
    std::snprintf(number, sizeof number, "Page %d/%d", page, pages);
    text->SetText(number);
    if (window)
        window->NotifyPageChange(page, pages);
    SelectControl(nullptr, false);
}

// Notifications and events -------------------------------------------------------------

void ControlsRootView::NotifyParamCountChange()
{
    if (!window)
        return;
    // Without a client the empty list is still sent, so that the window does not keep the names of
    // an earlier one.
    std::vector<std::string> names;
    if (const ServerClient* c = ui ? ui->GetClient() : nullptr)
        for (int i = 0; i < c->GetNumParameters(); ++i)
            names.push_back(c->GetParameterName(i));
    window->UpdateParameterList(std::move(names));
}

void ControlsRootView::Notify(int code, void* data)
{
    switch (code) {
    case NOTIFY_CLIENT_NAMES: UpdateClientName(); break;
    case NOTIFY_LEARN: NotifyLearnChange(); break;
    case NOTIFY_KEYBOARD: NotifyKeyboardChange(); break;
    case NOTIFY_PARAM_COUNT: NotifyParamCountChange(); break;
    case NOTIFY_PARAM_INFO:
        if (const ServerClient* c = ui ? ui->GetClient() : nullptr; c && window) {
            // The pointer carries the parameter index itself, not an address.
            const int index = int(reinterpret_cast<std::intptr_t>(data));
            window->UpdateParameter(index, c->GetParameterName(index));
        }
        break;
    case NOTIFY_CONTROL_NAME: SelectControl(static_cast<EditControl*>(data), true); break;
    case NOTIFY_CONTROL_VALUE: SelectControl(static_cast<EditControl*>(data), false); break;
    case NOTIFY_PRESET:
        holdTime = 0;
        UpdateClientName();
        break;
    case NOTIFY_LISTENING:
        if (!data)
            SelectControl(selected, false);
        break;
    case NOTIFY_KEYSTROKE: {
        // The keys are copied because the work runs in a later tick, when the sender's vector may
        // be gone. The control is captured too, so the keystroke goes to the one selected now even
        // if the selection moves before then.
        const auto* keys = static_cast<const std::vector<KeyEvent>*>(data);
        EditControl* control = selected;
        if (!control || !keys || keys->empty())
            break;
        // Learned on the main thread; the Control belongs to the server thread.
        RunOnServerThread([this, control, copy = *keys] {
            control->SetKeystroke(copy);
            selected = nullptr;
            SelectControl(control, false);
        });
        break;
    }
    case NOTIFY_EDITOR_STATE: NotifyEditStateChange(); break;
    // Every code not listed above counts as a page change.
    default: NotifyPageChange(); break;
    }
}

void ControlsRootView::ApplyEditField(const Event& event)
{
    EditControl* control = selected;
    if (!control)
        return;
    // The text is read against the control's present state, so a number valid when typed can be
    // refused here.
    const std::optional<float> number = ReadEditField(event.type, event.text, control->GetState()).number;
    if (!number) {
        // The panel refused it against values since changed: it shows those again.
        SelectControl(selected, true);
        return;
    }
    switch (event.type) {
    case EDIT_MAX: control->SetMax(*number); break;
    case EDIT_MIN: control->SetMin(*number); break;
    case EDIT_HIGH: control->SetHigh(*number); break;
    case EDIT_LOW: control->SetLow(*number); break;
    case EDIT_POINTS: {
        // The number of points becomes a step over the control's present low and high.
        const EditControl::State s = control->GetState();
        control->SetStep(Control::DivsToStep(*number, s.low, s.high));
        break;
    }
    case EDIT_STEP: control->SetStep(*number); break;
    default: return;
    }
    // Runs after each accepted number, before the forced request shows the resulting values in the
    // panel.
    control->MaintainType();
    SelectControl(selected, true);
}

void ControlsRootView::TellIfNotSaved(bool saved) const
{
    if (!saved && ui)
        PostRequestFailedMessage(ui->GetSaveError());
}

void ControlsRootView::ApplyKeyboardSetting(const Event& event)
{
    if (!ui)
        return;
    // Each setting is stored in the map's keyboard first and sent to the device only if the stored
    // value is 0 or more. Channel 1 is stored and sent as 0; channel 0 is stored as -1 and the
    // device is left alone.
    Keyboard& k = ui->GetKeyboard();
    QuorvelDevice* dev = ui->GetViewingDevice();
    const int v = event.param;
    switch (event.type) {
    case KEYBOARD_CHANNEL:
        k.channel = v - 1;
        if (k.channel >= 0 && dev)
            dev->SetKeyboardChannel(v - 1);
        break;
    case KEYBOARD_OCTAVE:
        // The choice runs downwards: 3 gives octave 6, 9 gives 0, and 10 gives -1, which is not
        // sent.
        k.octave = 9 - v;
        if (k.octave >= 0 && dev)
            dev->SetKeyboardOctave(9 - v);
        break;
    case KEYBOARD_TRANSPOSE:
        // The stored value is 11 above the one sent, so that it stays at 0 or more for downward
        // transpositions: 11 stores 11 and sends 0, 22 stores 0 and sends -11, and 23 stores -1
        // and sends nothing.
        k.transpose = 22 - v;
        if (k.transpose >= 0 && dev)
            dev->SetKeyboardTranspose(11 - v);
        break;
    case KEYBOARD_AFTERTOUCH:
        k.aftertouch = v - 1;
        if (k.aftertouch >= 0 && dev)
            dev->SetKeyboardAftertouch(v - 1 > 0);
        break;
    case KEYBOARD_CURVE:
        k.curve = v - 1;
        if (k.curve >= 0 && dev)
            dev->SetKeyboardCurve(v - 1);
        break;
    default: return;
    }
    NotifyKeyboardChange();
}

// Returns true for an event it recognises, even if no control is selected to act on. The first
// switch works on the page and its controls and needs no interface here; the second passes
// commands to the map, so without an interface those are reported as not handled.
bool ControlsRootView::ServerThreadEvent(const Event& e)
{
    switch (e.type) {
    case TEXT_EDIT_ENDED: SelectChild(e.extra); return true;
    case DESELECT: OnSelect(-1); return true;
    case SELECT_CONTROL: OnSelect(e.param); return true;
    case CLEAR_CONTROL: OnDelete(e.param); return true;
    case CONTROL_CHANGED: OnFocus(e.extra, e.param > 0); return true;
    case EDIT_TYPE:
        if (EditControl* control = selected) {
            control->SetType(e.param);
            // Cleared so that the request for the same control is not dropped and the panel shows
            // the new type.
            selected = nullptr;
            SelectControl(control, false);
        }
        return true;
    case EDIT_MAX:
    case EDIT_MIN:
    case EDIT_HIGH:
    case EDIT_LOW:
    case EDIT_POINTS:
    case EDIT_STEP: ApplyEditField(e); return true;
    case ASSIGN_PARAMETER:
        if (EditControl* control = selected) {
            if (IViewRow* row = control->GetRow())
                row->RemapControl(control->GetIndex(), e.param);
            selected = nullptr;
            SelectControl(control, false);
        }
        return true;
    case KEYBOARD_CHANNEL:
    case KEYBOARD_OCTAVE:
    case KEYBOARD_TRANSPOSE:
    case KEYBOARD_AFTERTOUCH:
    case KEYBOARD_CURVE: ApplyKeyboardSetting(e); return true;
    default: break;
    }
    if (!ui)
        return false;
    switch (e.type) {
    case SWAP_CONTROLS: ui->SwapControls(e.param, e.extra); return true;
    case RENAME_INSTANCE: ui->SetInstanceName(e.text); return true;
    case MAPPING_TYPE: ui->SetType(eMappingType(e.param)); return true;
    case ENABLE_LEARN:
        // 0 turns learning off, 1 passes true for both arguments, and other values turn it on with
        // the second argument false.
        ui->EnableLearn(e.param != 0, e.param == 1);
        NotifyLearnChange();
        return true;
    case CLEAR_ALL: ui->ClearAll(); return true;
    case REVERT_TO_CLIENT: ui->RevertToClient(); return true;
    case SAVE_AS_DEFAULT: TellIfNotSaved(ui->SaveAsDefault()); return true;
    case ADD_PAGE: ui->AddPage(); return true;
    case REMOVE_PAGE: ui->RemovePage(); return true;
    case LOAD_MAPPING: ui->Load(e.text); return true;
    case SAVE_MAPPING: TellIfNotSaved(ui->Save(e.text)); return true;
    case PAGE_UP: ui->PageUp(); return true;
    case PAGE_DOWN: ui->PageDown(); return true;
    default: return false;
    }
}
