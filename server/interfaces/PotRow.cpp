// The events, touches, LEDs and bindings of a row of controls bound to map positions.
#include "server/interfaces/PotRow.h"

#include "server/clients/ServerClient.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Control.h"
#include "server/maps/Mapping.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/view/IControlListener.h"

#include <algorithm>

namespace {

constexpr int kPanel = 3;
constexpr int kOpenMappingEditor = 327;

} // namespace

PotRow::PotRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping)
    : ControlRow(selectCode, display, interface, mapping)
{
    // Map position 0 is valid, so zeros would read as touches on it; -1 marks no touch.
    touchedIndex.fill(-1);
}

PotRow::~PotRow() = default;

void PotRow::SetCount(int controls)
{
    // The timer and touch arrays are indexed by row position, so a larger count would run past
    // their ends.
    count = std::clamp(controls, 0, MAX_CONTROLS);
}

// Positions -------------------------------------------------------------------------------

int PotRow::PageSize() const
{
    // NormaliseRange divides by this and ControlHasChanged takes a remainder, so a page size of 0
    // must not get through.
    return std::max(interface->GetPageSize(), 1);
}

int PotRow::Base() const
{
    // With first 8 and a page size of 16, the row starts at map position 40 on page 2.
    return first + interface->GetPage() * PageSize();
}

Control* PotRow::ControlAt(int index) const
{
    // EndTouch passes -1 here when nothing was touched, and a row may reach past the end of the
    // map; both get null.
    if (index < 0 || index >= mapping->GetNumControls())
        return nullptr;
    return &mapping->GetControl(index);
}

bool PotRow::IsAssigned(const Control& control)
{
    // Assignment and name are separate tests: the device's assigned marks go by this one, value
    // events and panels by the name.
    return control.GetParamIndex() >= 0 || !control.GetKeystrokes().empty();
}

bool PotRow::HasName(const Control& control)
{
    return control.GetName()[0] != '\0';
}

bool PotRow::OnThisPage(int index) const
{
    const int base = Base();
    return index >= base && index < base + count;
}

const Control* PotRow::LEDControl(int index, int base) const
{
    const int i = index - base;
    if (!ledsActive || i < 0 || i >= count)
        return nullptr;
    return ControlAt(index);
}

const Control* PotRow::GetControlInfo(int i) const
{
    return ControlAt(Base() + i);
}

Control* PotRow::GetControlInfo(int i)
{
    return ControlAt(Base() + i);
}

// The view --------------------------------------------------------------------------------

void PotRow::NotifyClient(int i)
{
    ControlHasChanged(Base() + i, true, true);
}

void PotRow::BindViewToControl(int i, IControlListener* listener)
{
    // Bound to the row position, not the control, so after a page turn the widget follows the
    // control that now stands there. The row does not own the listener, which must call
    // ClearBinding before it goes away or NotifyListener would use a dead pointer.
    bindings[i] = listener;
}

void PotRow::ClearBinding(IControlListener* listener)
{
    // Searched by widget, not by position: a widget whose place was taken by a later one finds
    // nothing, and the newer binding stays.
    const auto found = std::find_if(bindings.begin(), bindings.end(),
                                    [listener](const auto& binding) { return binding.second == listener; });
    if (found != bindings.end())
        bindings.erase(found);
}

void PotRow::RemapControl(int i, int param)
{
    const int index = Base() + i;
    if (param < 0) {
        mapping->ClearControl(index);
        return;
    }
    Control* control = ControlAt(index);
    if (!control)
        return;
    // Emptied before the copy below is made, so the control placed with param carries no
    // keystrokes.
    control->SetKeystroke({});
    mapping->QuorvelControl(Control(*control), index, param, false, true);
}

void PotRow::NotifyListener(const Control* control, bool notify, bool touched)
{
    // The control is sought by address on the page now shown. One that was touched on a page since
    // left has no match, so no LED or widget is updated, but its panel is still raised.
    const int base = Base();
    for (int j = 0; j < count; ++j) {
        if (ControlAt(base + j) != control)
            continue;
        UpdateCtrlLED(base + j, base);
        const auto bound = bindings.find(j);
        if (bound != bindings.end())
            bound->second->NotifyControl(notify, touched);
        break;
    }
    if (notify && control)
        Notify(*control);
}

void PotRow::Notify(const Control& control) const
{
    QuorvelDevice& device = Device();
    const bool named = HasName(control);
    NotificationWrapper::displayNotification(
        kPanel, device.GetInstance().GetPhysicalName() + " | " + mapping->GetShortNameDisplayString(),
        named ? control.GetName() : "This control is not assigned",
        named ? control.GetValueString() : "Edit the mapping, or use learn to assign it...",
        View::Event{kOpenMappingEditor, device.GetDeviceId(), "Open the mapping editor", mapping->GetClient().GetID()});
}

// Display and LEDs ------------------------------------------------------------------------

void PotRow::Activate(bool force)
{
    ControlRow::Activate(force);
    if (!IsBlank())
        UpdateControlNames();
    else if (active)
        // Only a row that owns the display may put its help lines there.
        Device().SendBlankDisplayMessage(display);
}

void PotRow::LEDActivate()
{
    ControlRow::LEDActivate();
    const int base = Base();
    for (int i = 0; i < count; ++i) {
        const Control* control = ControlAt(base + i);
        // The mark is addressed by page position, not map position. A position beyond the end of
        // the map is reported as unassigned.
        Device().NotifyControlAssigned(first + i, control && IsAssigned(*control));
    }
}

void PotRow::LEDDeActivate(bool clear)
{
    if (clear)
        for (int i = 0; i < count; ++i)
            Device().NotifyControlAssigned(first + i, false);
    ControlRow::LEDDeActivate(clear);
}

void PotRow::Refresh()
{
    ControlRow::Refresh();
    // The page may have turned by now; touchedIndex still holds the positions where the touches
    // began, so the releases reach those controls.
    ClearTouch();
}

void PotRow::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    if (!OnThisPage(index))
        return;
    Control* control = ControlAt(index);
    if (!control)
        return;
    if (reshow) {
        UpdateControlNames();
        // The remainder is the position on the page: map position 37 with a page size of 16 gives
        // 5.
        Device().NotifyControlAssigned(index % PageSize(), IsAssigned(*control));
    }
    control->UpdateCatchValue(fromServer);
    SendControlTextToDisplay(index);
}

void PotRow::NormaliseRange(Control& control, int index) const
{
    const int size = PageSize();
    // Finds the row on the page that holds index, whichever page is shown. With size 16, first 8
    // and count 8, index 29 lies on page 1, start is 24 and the row holds 24 to 31.
    const int start = first + index / size * size;
    if (index >= start && index < start + count)
        NormaliseControl(control);
}

void PotRow::NormaliseControl(Control& control) const
{
    control.SetPotDefault();
}

// Events ----------------------------------------------------------------------------------

void PotRow::ProcessEventOnline(const QuorvelEvent& event)
{
    ControlRow::ProcessEventOnline(event);
    if (event.code < first || event.code >= first + count)
        return;
    const int i = event.code - first;
    const int page = interface->GetPage();
    const int size = PageSize();
    // Event codes are page positions: code 10 on page 2 with a page size of 16 drives map position
    // 42.
    const int index = event.code + page * size;
    Control* control = ControlAt(index);
    if (!control)
        return;

    // An event taken by learn is used up and moves no value. A value of 0, such as a button's
    // release, learns nothing but is used up too.
    if (interface->Learn() && !(learnByTouch && event.kind == QuorvelEvent::RELATIVE)) {
        if (event.value != 0.0f)
            mapping->LearnControl(index);
        return;
    }

    bool touchBegan = false;
    if (event.kind == QuorvelEvent::RELATIVE || event.kind == QuorvelEvent::ABSOLUTE) {
        // The simulated touch begins before DoMessage, so the control is already touched when its
        // value moves.
        if (event.kind == QuorvelEvent::ABSOLUTE)
            touchBegan = BumpTouchTimer(*control, i, event);
        // An unnamed control ignores the value, but the steps below still run, so its panel can
        // tell the user that it is not assigned.
        if (HasName(*control))
            DoMessage(*control, event.value, event.time);
        mapping->InvalidatePickup(index);
        // The same physical control now stands here on every other page too.
        for (int q = 0; q < mapping->GetNumPages(); ++q)
            if (q != page)
                UpdatePickupOffline(event.code + q * size, event.value);
    } else if (event.kind == QuorvelEvent::TOUCH) {
        TouchEvent(*control, i, event);
        SendControlTextToDisplay(index);
    }
    // Must run for each step that gets this far, because it also restarts the quiet timer.
    const bool notify = StartsGesture(i, event, touchBegan);
    NotifyListener(ControlAt(index), notify, event.kind == QuorvelEvent::TOUCH);
    interface->ActivateRow(this);
}

bool PotRow::ProcessEventOffline(const QuorvelEvent& event)
{
    if (event.code >= first && event.code < first + count)
        UpdatePickupOffline(event.code + interface->GetPage() * PageSize(), event.value);
    return true;
}

void PotRow::DoMessage(Control& control, float value, const std::uint64_t& time)
{
    control.UpdateValueFromController(value, time, false);
}

void PotRow::UpdatePickupOffline(int index, float value)
{
    if (Control* control = ControlAt(index))
        control->UpdateValueFromControllerOffline(value);
}

bool PotRow::StartsGesture(int i, const QuorvelEvent& event, bool touchBegan)
{
    if (event.kind == QuorvelEvent::TOUCH)
        return true;
    if (event.kind == QuorvelEvent::ABSOLUTE)
        return touchBegan;
    // Each step restarts the full second: steps 400 ms apart raise one panel at the first, and the
    // next only after a pause.
    const bool quiet = quietTimers[std::size_t(i)] <= 0;
    quietTimers[std::size_t(i)] = SIMULATED_TOUCH_MS;
    return quiet;
}

// Touches ---------------------------------------------------------------------------------

void PotRow::RowSpecificTouch(Control& control, bool touched, const std::uint64_t& time)
{
    control.Touch(touched, time, control.IsRelative());
}

void PotRow::TouchEvent(Control& control, int i, const QuorvelEvent& event)
{
    const std::size_t at = std::size_t(i);
    if (event.value <= 0.0f) {
        EndTouch(i, event.time);
        return;
    }
    const int index = Base() + i;
    // A touch still held from another page is ended on its own control first; overwriting the
    // position would leave that control without a release.
    if (touchedIndex[at] >= 0 && touchedIndex[at] != index)
        EndTouch(i, event.time);
    RowSpecificTouch(control, true, event.time);
    // A marker rather than a duration: Update does not count it down, so a sensor's touch does not
    // run out by itself.
    touchTimers[at] = SENSOR_TOUCH;
    touchedIndex[at] = index;
    Device().OnTouchChange(first + i, true);
}

bool PotRow::BumpTouchTimer(Control& control, int i, const QuorvelEvent& event)
{
    const std::size_t at = std::size_t(i);
    bool began = false;
    if (touchTimers[at] <= 0) {
        RowSpecificTouch(control, true, event.time);
        Device().OnTouchChange(first + i, true);
        touchedIndex[at] = Base() + i;
        began = true;
    }
    // A movement must not turn a sensor's touch into one that runs out. A simulated touch, new or
    // running, gets its full 1000 ms again.
    if (touchTimers[at] != SENSOR_TOUCH)
        touchTimers[at] = SIMULATED_TOUCH_MS;
    return began;
}

int PotRow::EndTouch(int i, std::uint64_t time)
{
    const std::size_t at = std::size_t(i);
    // Kept before the reset below, since Update uses the returned position to show the released
    // control.
    const int index = touchedIndex[at];
    if (Control* control = ControlAt(index))
        RowSpecificTouch(*control, false, time);
    touchTimers[at] = 0;
    touchedIndex[at] = -1;
    Device().OnTouchChange(first + i, false);
    return index;
}

void PotRow::Update(int elapsedMs)
{
    for (int i = 0; i < count; ++i) {
        const std::size_t at = std::size_t(i);
        quietTimers[at] = std::max(quietTimers[at] - elapsedMs, 0);
        int& timer = touchTimers[at];
        if (timer <= 0 || timer == SENSOR_TOUCH)
            continue;
        // Ticks of 300 ms take 1000 to 700, 400, 100 and then -200, so the touch ends on the first
        // tick that reaches or passes the limit.
        timer -= elapsedMs;
        if (timer > 0)
            continue;
        // No event caused this release, so it has no time of its own and passes 0.
        const int index = EndTouch(i, 0);
        if (const Control* control = ControlAt(index)) {
            NotifyListener(control, true, true);
            SendControlTextToDisplay(index);
        }
    }
}

void PotRow::ClearTouch()
{
    // Positions without a touch are included; for them EndTouch only tells the device of a
    // release.
    for (int i = 0; i < count; ++i)
        EndTouch(i, 0);
}
