/*
 * Builds the standard mapping page and keeps it in step with the map's interface. The constructor
 * creates the header, menus and keyboard strip, then passes the page to the interface's
 * BuildLayout; AddControl turns a control type into its widget. The notification methods copy the
 * interface's state into the menus and title bar. The two header lines are shared: UpdateCtrlName
 * takes them for a control and starts a hold time, UpdateClientName leaves them alone while that
 * time runs, and ServerThreadUpdate counts it down and then gives them back to the client.
 */
#include "server/view/ControlsView.h"

#include "server/app/QuorvelApp.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/IViewInterface.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Keyboard.h"
#include "server/maps/Mapping.h"
#include "server/view/ViewWindow.h"
#include "server/view/controls/ButtonControl.h"
#include "server/view/controls/EncoderControl.h"
#include "server/view/controls/PadControl.h"
#include "server/view/controls/SliderControl.h"
#include "server/view/widgets/EditableText.h"
#include "server/view/widgets/StaticText.h"

#include <cstdio>

namespace {

// How far the other four keyboard menus move right when there is no curve menu to fill the end of
// the strip: the channel menu goes from x 0.115 to 0.205.
constexpr double kKeyboardShift = 0.09;

// Null stands for both a missing interface and an interface without a device, so callers need a
// single check.
const IDeviceClass* ClassOf(const IViewInterface* ui)
{
    const QuorvelDevice* device = ui ? ui->GetViewingDevice() : nullptr;
    return device ? &device->GetInstance().GetClass() : nullptr;
}

std::unique_ptr<StaticText> Text(ViewWindow* window, double x, double y, double w, double h, double size,
                                 StaticText::Align align)
{
    return std::make_unique<StaticText>(window, x, y, w, h, size, align, false, true, STATIC_TEXT_COLOUR);
}

std::unique_ptr<MenuButton> Menu(ViewWindow* window, int id, double x, double y, double w, const char* label)
{
    auto menu = std::make_unique<MenuButton>(window, id, x, y, w, 0.024);
    menu->SetLabel(label);
    return menu;
}

// What the hardware reported of its keyboard; unknown (all -1) for a map of no device.
Keyboard ReportedKeyboard(const IViewInterface* ui)
{
    // The cast also gives null for a null ui, so a missing interface and one that is no
    // MappingInterface both end in the default Keyboard.
    const auto* mapping = dynamic_cast<const MappingInterface*>(ui);
    return mapping ? mapping->GetMapping().GetReportedKeyboard() : Keyboard{};
}

} // namespace

ControlsView::ControlsView(ViewWindow* window, IViewInterface* ui) : ControlsRootView(window, ui)
{
    const IDeviceClass* deviceClass = ClassOf(ui);
    // Without a device class the curve menu is still built, but it stays hidden with the rest of
    // the strip because keyboard is then false.
    const bool hasCurve = deviceClass ? deviceClass->HasEditableKeyboardCurve() : true;
    const bool keyboard = deviceClass && deviceClass->HasEditableKeyboard();

    header = AddChild(Text(window, 0.2, 0.02, 0.6, 0.03, 0.03, StaticText::CENTRE));
    subHeader = AddChild(Text(window, 0.2, 0.048, 0.6, 0.024, 0.02, StaticText::CENTRE));

    auto name = std::make_unique<EditableText>(window, RENAME_INSTANCE, -1, 0.085, 0.019, 0.12, 0.024, 0.02, -1, false,
                                               STATIC_TEXT_COLOUR);
    name->SetLabel("Name:");
    name->SetCaption(ui ? ui->GetInstanceName() : std::string());
    nameField = AddChild(std::move(name));

    // The item values 0 to 3 must match the integer values of the interface's type, which is put
    // straight into the menu below.
    auto group = Menu(window, MAPPING_TYPE, 0.085, 0.047, 0.12, "Group:");
    for (int type = 0; type < 4; ++type)
        group->AddItem(ViewWindow::GetMappingTypeName(type), type);
    group->SetValue(ui ? int(ui->GetType()) : 0);
    typeMenu = AddChild(std::move(group));

    auto learn = Menu(window, ENABLE_LEARN, 0.885, 0.019, 0.09, "Learn:");
    // NotifyLearnChange sets these same values, so the two places must change together.
    learn->AddItem("Off", 0);
    learn->AddItem("On", 1);
    learn->AddItem("Latch", 2);
    learnMenu = AddChild(std::move(learn));
    pageText = AddChild(Text(window, 0.82, 0.041, 0.15, 0.03, 0.02, StaticText::RIGHT));

    keyboardStrip = AddChild(std::make_unique<BGRect>(window, -1, 0.015, 0.105, 0.97, 0.044, 0.015));
    // The strip and its menus are hidden, not left out, for a device without an editable keyboard.
    // NotifyKeyboardChange uses the aftertouch menu without a null check and relies on this.
    keyboardStrip->Show(keyboard);
    FillKeyboardMenus(hasCurve);
    // The curve menu may be null here, hence the check inside the loop.
    for (MenuButton* menu : {channelMenu, octaveMenu, transposeMenu, aftertouchMenu, curveMenu})
        if (menu)
            menu->Show(keyboard);
    if (!hasCurve)
        for (MenuButton* menu : {channelMenu, octaveMenu, transposeMenu, aftertouchMenu})
            menu->SetX(menu->GetX() + kKeyboardShift);

    // Comes after the header and menus exist. Virtual calls made on the page from here reach the
    // overrides of ControlsView, not those of a class derived from it, because the constructor is
    // still running.
    if (ui)
        ui->BuildLayout(*this);
    Initialise();
}

// The item values set here are the ones NotifyKeyboardChange computes from a reported keyboard.
// "No Change" is 0 in the channel, aftertouch and curve menus but comes last in the octave menu
// (10) and the transpose menu (23).
void ControlsView::FillKeyboardMenus(bool hasCurve)
{
    auto channel = Menu(window, KEYBOARD_CHANNEL, 0.115, 0.115, 0.09, "Kbdchan:");
    channel->AddItem("No Change", 0);
    for (int c = 1; c <= 16; ++c)
        channel->AddItem(std::to_string(c), c);
    channel->SetValue(1);
    channelMenu = AddChild(std::move(channel));

    const QuorvelDevice* device = ui ? ui->GetViewingDevice() : nullptr;
    // Without a device, or with a keyboard size of 3 or less, all ten octaves are offered.
    // Otherwise the outermost two, "+ 5" and "- 4", are left out; the remaining entries keep their
    // values, so the arithmetic in NotifyKeyboardChange holds for both cases.
    const bool small = !device || device->GetKeyboardSize() <= 3;
    auto octave = Menu(window, KEYBOARD_OCTAVE, 0.28, 0.115, 0.08, "Octave:");
    // The position in this table is the item value, and it runs from high to low: 0 is "+ 5", 5 is
    // "0" and 9 is "- 4".
    static const char* const kOctaves[] = {"+ 5", "+ 4", "+ 3", "+ 2", "+ 1", "0", "- 1", "- 2", "- 3", "- 4"};
    for (int v = 0; v < 10; ++v)
        if (small || (v != 0 && v != 9))
            octave->AddItem(kOctaves[v], v);
    octave->AddItem("No Change", 10);
    octave->SetValue(5);
    octaveMenu = AddChild(std::move(octave));

    auto transpose = Menu(window, KEYBOARD_TRANSPOSE, 0.47, 0.115, 0.11, "Transpose:");
    for (int v = 0; v <= 22; ++v) {
        // Values run downwards as in the octave menu: v = 0 gives "+ 11", v = 11 gives "0" and v =
        // 22 gives "- 11".
        const int semitones = 11 - v;
        transpose->AddItem(semitones > 0   ? "+ " + std::to_string(semitones)
                           : semitones < 0 ? "- " + std::to_string(-semitones)
                                           : std::string("0"),
                           v);
    }
    transpose->AddItem("No Change", 23);
    transpose->SetValue(11);
    transposeMenu = AddChild(std::move(transpose));

    auto aftertouch = Menu(window, KEYBOARD_AFTERTOUCH, 0.685, 0.115, 0.11, "Aftertouch:");
    aftertouch->AddItem("No Change", 0);
    aftertouch->AddItem("Off", 1);
    aftertouch->AddItem("On", 2);
    aftertouch->SetValue(1);
    aftertouchMenu = AddChild(std::move(aftertouch));

    // Leaves curveMenu null, which is why code that handles all five menus has to check it.
    if (!hasCurve)
        return;
    auto curve = Menu(window, KEYBOARD_CURVE, 0.86, 0.115, 0.1, "Curve:");
    static const char* const kCurves[] = {"No Change", "Loud 1",   "Loud 2",  "Medium 1",
                                          "Medium 2",  "Medium 3", "Quiet 1", "Quiet 2"};
    for (int v = 0; v < 8; ++v)
        curve->AddItem(kCurves[v], v);
    // From 8 up, the number in the label is the item value itself; the values below 8 are taken by
    // the named curves.
    for (int v = 8; v <= 127; ++v)
        curve->AddItem("Fixed " + std::to_string(v), v);
    curve->SetValue(4);
    curveMenu = AddChild(std::move(curve));
}

MenuButton* ControlsView::GetKeyboardMenu(int code) const
{
    switch (code) {
    case KEYBOARD_CHANNEL: return channelMenu;
    case KEYBOARD_OCTAVE: return octaveMenu;
    case KEYBOARD_TRANSPOSE: return transposeMenu;
    case KEYBOARD_AFTERTOUCH: return aftertouchMenu;
    case KEYBOARD_CURVE: return curveMenu;
    default: return nullptr;
    }
}

// The base class is told of the control first, then the matching widget is made and bound to the
// entry index of row.
void ControlsView::AddControl(eControlType type, IViewRow* row, int index, double x, double y, double w, double h)
{
    ControlsRootView::AddControl(type, row, index, x, y, w, h);
    std::unique_ptr<EditControl> control;
    switch (type) {
    case CONTROL_ENCODER: control = std::make_unique<EncoderControl>(window, row, index, x, y, w, h); break;
    case CONTROL_POT: control = std::make_unique<PotControl>(window, row, index, x, y, w, h); break;
    // A button's height follows from its width and h is ignored: a width of 0.05 gives a height of
    // 0.065.
    case CONTROL_BUTTON: control = std::make_unique<ButtonControl>(window, row, index, x, y, w, 1.3 * w); break;
    case CONTROL_GRID_PAD: control = std::make_unique<MorvaControl>(window, row, index, x, y, w, h); break;
    case CONTROL_GRID_BUTTON: control = std::make_unique<CircularControl>(window, row, index, x, y, w, h); break;
    case CONTROL_PHONE_BUTTON: control = std::make_unique<iPhoneButtonControl>(window, row, index, x, y, w, h); break;
    case CONTROL_SLIDER: control = std::make_unique<SliderControl>(window, row, index, x, y, w, h); break;
    case CONTROL_CROSSFADER: control = std::make_unique<XFadeControl>(window, row, index, x, y, w, h); break;
    case CONTROL_PHONE_SLIDER: control = std::make_unique<iPhoneSliderControl>(window, row, index, x, y, w, h); break;
    case CONTROL_DRUM_PAD: control = std::make_unique<DrumpadControl>(window, row, index, x, y, w, h); break;
    case CONTROL_TOUCHPAD_X: control = std::make_unique<XPadControl>(window, row, index, x, y, w, h); break;
    case CONTROL_TOUCHPAD_Y: control = std::make_unique<YPadControl>(window, row, index, x, y, w, h); break;
    case CONTROL_EXPRESSION_PEDAL: control = std::make_unique<ExpressionControl>(window, row, index, x, y, w, h); break;
    case CONTROL_SUSTAIN_PEDAL: control = std::make_unique<SustainControl>(window, row, index, x, y, w, h); break;
    case CONTROL_MOD_WHEEL: control = std::make_unique<ModWheelControl>(window, row, index, x, y, w, h); break;
    // A type without a widget is dropped here, although the base class has already been told of
    // it.
    default: return;
    }
    // The unique_ptr argument selects the base class overload brought in by the using declaration,
    // so this is not a recursive call.
    AddControl(std::move(control));
}

// The header ---------------------------------------------------------------------------------

void ControlsView::UpdateClientName()
{
    // During the hold time the header belongs to the control that UpdateCtrlName put there, so a
    // client or preset change does not overwrite it. The new text appears when ServerThreadUpdate
    // calls this method after the hold.
    if (!ui || holdTime > 0)
        return;
    // The control gives up its highlight together with the header. With shown null,
    // ServerThreadUpdate stops asking for the client's name.
    if (shown) {
        shown->SetActive(false);
        shown = nullptr;
    }
    header->SetText(ui->GetTitleText());
    const IViewClient* client = ui->GetClient();
    if (!client) {
        subHeader->SetText("This client has no presets");
        return;
    }
    // Three cases follow: a positive count shows position and name, with the zero-based preset 2
    // of 12 shown as "Preset 3/12"; -67 shows the name without a count; anything else, 0 included,
    // says there are no presets.
    const int presets = client->GetNumPresets();
    // snprintf cuts a longer preset name to fit, so the text always ends within the buffer.
    char text[256];
    if (presets > 0)
        std::snprintf(text, sizeof text, "Preset %d/%d: %s", client->GetCurrentPreset() + 1, presets,
                      client->GetCurrentPresetName().c_str());
    else if (presets == -67)
        std::snprintf(text, sizeof text, "Preset: %s", client->GetCurrentPresetName().c_str());
    else
        std::snprintf(text, sizeof text, "This client has no presets");
    subHeader->SetText(text);
}

void ControlsView::UpdateCtrlName(EditControl* control)
{
    // An empty caption is what marks a control as unassigned; the header then explains how to
    // assign it.
    const std::string name = control->GetNameText()->GetCaption();
    if (!name.empty()) {
        header->SetText(name);
        subHeader->SetText(control->GetValueText()->GetText());
    } else {
        header->SetText("This control is not assigned");
        subHeader->SetText("To assign it, use Learn mode or select a parameter below.");
    }
    // Restarted at each call, so a control that keeps changing keeps the header.
    holdTime = HOLD_MS;
    lockTime = LOCK_MS;
}

void ControlsView::ServerThreadUpdate(long ms)
{
    ControlsRootView::ServerThreadUpdate(ms);
    // A counter can end below zero: 10 left and a tick of 25 ms give -15. The tests on holdTime
    // therefore ask for above zero or not, and not for equality with zero.
    for (std::atomic<int>* time : {&holdTime, &lockTime})
        if (*time > 0)
            *time -= int(ms);
    // UIThreadEvent starts this counter with a help line. The outline goes off on the tick that
    // brings it below 1, and later ticks skip the block.
    if (outlineTime > 0) {
        outlineTime -= int(ms);
        if (outlineTime < 1 && titleBar)
            titleBar->SetOutline(false);
    }
    // A control that is still being touched keeps the header however long ago its hold time ended;
    // letting go of it returns the header to the client on the next tick.
    if (shown && holdTime <= 0 && !shown->GetState().touched)
        UpdateClientName();
}

bool ControlsView::UIThreadEvent(const Event& event)
{
    // The order must follow the event codes from HELP_MIN to HELP_TO, since the code's distance
    // from HELP_MIN is the index.
    static const char* const kHelp[] = {
        "Min: sets the absolute minimum value of the parameter",
        "Max: sets the absolute maximum value of the  parameter",
        "Points [linked to Size]: number of values between From and To",
        "Size [linked to Points]: size of the gap between Points",
        "From: sets the control's low limit within Max and Min",
        "To: sets the control's high limit within Max and Min",
    };
    if (event.type < HELP_MIN || event.type > HELP_TO)
        return false;
    // No hold time is set for a help line, so the next change of client or control text replaces
    // it.
    subHeader->SetText(kHelp[event.type - HELP_MIN]);
    if (titleBar)
        titleBar->SetOutline(true);
    outlineTime = OUTLINE_MS;
    return true;
}

// Notifications -------------------------------------------------------------------------------

void ControlsView::Notify(int code, void* data)
{
    if (code == NOTIFY_INSTANCE_NAME)
        nameField->SetCaption(ui ? ui->GetInstanceName() : std::string());
    // Only whether data is null matters: it says if listening starts or stops, and the pointer is
    // not read through.
    if (code == NOTIFY_LISTENING) {
        const bool on = data != nullptr;
        if (on)
            subHeader->SetText("Use the keyboard to enter a Qwerty Assignment.");
        if (titleBar)
            titleBar->SetSecondaryHighlight(on);
        // Listening ends here, whereas a new instance name also goes on to the base class.
        return;
    }
    ControlsRootView::Notify(code, data);
}

void ControlsView::NotifyLearnChange()
{
    if (!ui)
        return;
    learnMenu->MarkDirty();
    // Learning switched on for one time gives 1 ("On"), learning that stays on gives 2 ("Latch"),
    // and no learning gives 0 whatever Once says.
    learnMenu->SetValue(!ui->Learn() ? 0 : ui->Once() ? 1 : 2);
    if (titleBar) {
        titleBar->SetActive(ui->Learn());
        titleBar->SetEmphasis(!ui->Once());
    }
}

void ControlsView::NotifyPageChange()
{
    ShowPageNumber(pageText);
}

void ControlsView::NotifyEditStateChange()
{
    // The setting is the application's and not the interface's, so this works without a ui.
    if (window)
        window->EnableMaxMinEditing(QuorvelApp::Get()->EditMaxMin());
}

void ControlsView::NotifyKeyboardChange()
{
    if (!ui)
        return;
    // Two keyboards feed each menu: the reported one decides the value shown, the imposed one
    // whether the menu is active.
    const Keyboard& imposed = ui->GetKeyboard();
    const Keyboard current = ReportedKeyboard(ui);
    // A negative reported value means unknown and leaves the menu's value as it was; a negative
    // imposed value means that the map does not set this item.
    const auto show = [](MenuButton* menu, int currentValue, int menuValue, int imposedValue) {
        if (!menu)
            return;
        if (currentValue >= 0)
            menu->SetValue(menuValue);
        menu->SetActive(imposedValue >= 0);
    };
    show(channelMenu, current.channel, current.channel + 1, imposed.channel);
    // Octave and transpose count the other way from their menus, hence the subtraction: a reported
    // octave of 4 selects item 5, "0", and a reported transpose of 12 selects item 10, "+ 1".
    // Channel and curve only step past "No Change", so channel 0 selects item 1.
    show(octaveMenu, current.octave, 9 - current.octave, imposed.octave);
    show(transposeMenu, current.transpose, 22 - current.transpose, imposed.transpose);
    // Set without the lambda, so an unknown value of -1 selects item 0, "No Change", instead of
    // keeping the earlier value.
    aftertouchMenu->SetValue(current.aftertouch + 1);
    aftertouchMenu->SetActive(imposed.aftertouch >= 0);
    show(curveMenu, current.curve, current.curve + 1, imposed.curve);
}
