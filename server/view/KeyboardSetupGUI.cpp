/*
 * Shows the calibration page of a keyboard's drum pads, with a mode switch, a save button and the
 * restore choices. Menu changes arrive in ServerThreadEvent, which sends them to the device and
 * marks Save active. Clicks on save and restore arrive in UIThreadEvent, which queues the device
 * work, for a restore after a question. The widgets are created through Add, so that
 * RestoreFactory can clear the page before the base class shows its instructions.
 * ExposePadsToServer and ReturnPadsToTemplate form a pair, and ShowPadHit displays the strength of
 * a hit.
 */
#include "server/view/KeyboardSetupGUI.h"

#include "common/MessageBox.h"
#include "midi/FileSystem.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/SolvaneKeyboardTypeDevice.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/PushButton.h"
#include "server/view/widgets/StaticText.h"

#include <cmath>
#include <string>

namespace {

constexpr double kPadWidth = 0.195;
constexpr double kPadHeight = 0.10725;
constexpr double kMenuWidth = 0.075;
constexpr double kLineHeight = 0.024;

std::string BodyText()
{
    // The spaces and the eleven line breaks are layout: they move the text down and to the right
    // within the body, clear of the pad boxes.
    const std::string indent(35, ' ');
    return std::string(11, '\n') + std::string(34, ' ') + "To calibrate drumpads:\n\n" + indent +
           "- Increase sensitivity (sens) to increase maximum output.\n" + indent +
           "- Decrease threshold (thresh) to allow for softer hits.\n" + indent + "- Click \"" +
           KeyboardSetupGUI::SAVE_CAPTION + "\" to store settings permanently.\n\n";
}

struct Question {
    const char* title;
    const char* text;
};

// Each restore replaces different things on the device, so each has its own question; kinds
// without a case get the one for default settings.
Question QuestionOf(DefaultRestore kind)
{
    switch (kind) {
    case RESTORE_QUORVEL:
        return {"Restore Quorvel Template", "Do you really want to restore your Quorvel template?"};
    case RESTORE_TEMPLATES:
        return {"Restore All Templates", "Do you really want to restore all of your templates?"};
    default:
        return {"Restore Default Settings", "Do you really want to restore your device to default settings?"};
    }
}

} // namespace

KeyboardSetupGUI::KeyboardSetupGUI(ViewWindow* window, SolvaneKeyboardTypeDevice& device)
    : DeviceSetupView(window, device),
      device(device),
      quorvelTemplate(FileExists(device.GetInstance().GetClass().GetOSUpdateResource("Quorvel.syx"))),
      allTemplates(FileExists(device.GetInstance().GetClass().GetOSUpdateResource("AllTemplates.syx")))
{
    SetBodyText(BodyText());
    const std::vector<Pad> calibration = device.GetPads();
    // The index in the device's list is the pad number throughout: it sets the position, the event
    // code and the place in pads.
    for (int pad = 0; pad < int(calibration.size()); ++pad)
        AddPad(pad, calibration[std::size_t(pad)].sensitivity, calibration[std::size_t(pad)].threshold);

    auto glintrell = std::make_unique<MenuButton>(window, SETUP_GLINTRELL, 0.17, 0.43, 0.16, kLineHeight);
    glintrell->SetLabel("Glintrell Mode:");
    glintrell->AddItem("Off", 0);
    glintrell->AddItem("On", 1);
    glintrell->SetValue(device.IsGlintrellOn() ? 1 : 0);
    Add(std::move(glintrell));

    saveButton = Add(std::make_unique<ActionButton>(window, SETUP_SAVE, 0.04, 0.48, 0.3, 0.05, 0.02, SAVE_CAPTION,
                                                    nullptr));
    // The active state marks changes not yet stored: off at first, on after a change in
    // ServerThreadEvent, off again when Save is clicked.
    saveButton->SetActive(false);
    AddUpdateButton();
}

KeyboardSetupGUI::~KeyboardSetupGUI() = default;

// The page owns the widget through AddChild; added holds plain pointers to it for RestoreFactory.
// A widget added without this method would stay on the page after a restore.
template <class T>
T* KeyboardSetupGUI::Add(std::unique_ptr<T> widget)
{
    T* raw = AddChild(std::move(widget));
    added.push_back(raw);
    return raw;
}

// Null once the unit has gone. The device member is a reference and cannot show that, so methods
// that reach the device go through here and check.
SolvaneKeyboardTypeDevice* KeyboardSetupGUI::Keyboard() const
{
    // The same object as the base's device, which forgets it when the unit goes.
    return Device() ? &device : nullptr;
}

void KeyboardSetupGUI::AddPad(int pad, int sensitivity, int threshold)
{
    // Four pads to a row: pad 5 lands in column 1 of the second row, at x 0.3 and y 0.22225. Boxes
    // are 0.195 wide at steps of 0.2, which leaves a gap of 0.005, and the rows are spaced to
    // leave the same.
    const double x = 0.1 + 0.2 * (pad % 4);
    const double y = pad < 4 ? 0.11 : 0.22225;
    Add(std::make_unique<BGRect>(window, -1, x, y, kPadWidth, kPadHeight, 0.02));
    const auto menu = [&](double dy, const char* label, int value) {
        // Both menus of a pad send the same event code, so the code tells the pad but not which of
        // its menus changed.
        auto m = std::make_unique<MenuButton>(window, SETUP_FIRST_PAD + pad, x + 0.1, y + dy, kMenuWidth, kLineHeight);
        m->SetLabel(label);
        Fill0_127(m.get());
        // Has to follow Fill0_127, which leaves the menu at 0.
        m->SetValue(value);
        return Add(std::move(m));
    };
    MenuButton* sens = menu(0.015, "Sens:", sensitivity);
    MenuButton* thresh = menu(0.045, "Thresh:", threshold);
    StaticText* hit = Add(std::make_unique<StaticText>(window, x, y + 0.075, kPadWidth, kLineHeight, 0.02,
                                                       StaticText::CENTRE, false, true, STATIC_TEXT_COLOUR));
    hit->SetText("-");
    // AddPad must be called in pad order, because events and hits find their entry by pad number.
    pads.push_back({hit, sens, thresh});
}

void KeyboardSetupGUI::AddUpdateButton()
{
    if (!HasExtendedUpdate()) {
        Add(std::make_unique<ActionButton>(window, SETUP_RESTORE, 0.65, 0.48, 0.3, 0.05, 0.02, UPDATE_CAPTION, nullptr))
            ->SetActive(false);
        return;
    }
    auto popup = std::make_unique<PopupButton>(window, SETUP_RESTORE, 0.65, 0.48, 0.3, 0.05, 0.02, UPDATE_CAPTION,
                                               nullptr);
    // RestoreOfChoice reads the chosen position back, so this entry must stay first and the
    // optional ones must keep the order used there.
    popup->AddItem(ENTRY_RESTORE_ALL);
    if (HasQuorvelTemplate())
        popup->AddItem(ENTRY_RESTORE_QUORVEL);
    if (HasAllTemplates())
        popup->AddItem(ENTRY_RESTORE_TEMPLATES);
    popup->SetActive(false);
    Add(std::move(popup));
}

void KeyboardSetupGUI::Fill0_127(MenuButton* menu)
{
    for (int value = 0; value <= 127; ++value)
        menu->AddItem(std::to_string(value), value);
    menu->SetValue(0);
}

// Events ----------------------------------------------------------------------------------

bool KeyboardSetupGUI::ServerThreadEvent(const Event& event)
{
    SolvaneKeyboardTypeDevice* keyboard = Keyboard();
    // Returns before the end of the method, so that storing the settings does not mark Save active
    // again.
    if (event.type == SETUP_DEVICE_FLASH) {
        if (keyboard)
            keyboard->WriteToFlash();
        return true;
    }
    if (event.type == SETUP_GLINTRELL) {
        if (keyboard)
            keyboard->EnableGlintrell(event.param != 0);
    } else if (event.type >= SETUP_FIRST_PAD && event.type <= SETUP_LAST_PAD) {
        // The distance from the first code is the pad: SETUP_FIRST_PAD + 3 is pad 3.
        const std::size_t pad = std::size_t(event.type - SETUP_FIRST_PAD);
        // After a restore request the pads are gone and their events find nothing.
        if (pad >= pads.size())
            return true;
        // Both values from the pad's menus, so that either menu sends the pair.
        const Pad values{std::uint8_t(pads[pad].sensitivity->GetValue()), std::uint8_t(pads[pad].threshold->GetValue())};
        if (keyboard)
            keyboard->SetPad(values, int(pad));
    } else {
        // Passes on the restore that StartRestore queued, which the base class carries out.
        return DeviceSetupView::ServerThreadEvent(event);
    }
    // RestoreFactory sets the pointer to null when it removes the button, and an event queued
    // before that may still arrive.
    if (saveButton)
        saveButton->SetActive(true);
    return true;
}

bool KeyboardSetupGUI::UIThreadEvent(const Event& event)
{
    if (event.type == SETUP_SAVE) {
        // The device is written on the server thread (see the thread contract).
        QueueForDevice(SETUP_DEVICE_FLASH);
        if (saveButton)
            saveButton->SetActive(false);
        return true;
    }
    if (event.type != SETUP_RESTORE)
        return false;
    DefaultRestore kind = RESTORE_OS;
    if (!RestoreOfChoice(event.param, kind))
        return false;
    // Asked before the question, so the user does not confirm a restore that would then be
    // refused.
    if (RefuseWhileUpdating())
        return true;
    const Question question = QuestionOf(kind);
    void* parent = window ? window->GetWindow() : nullptr;
    int answer = 0;
    // A false result ends the method before another member is used, as the page may have gone
    // while the question was up.
    if (!RunModal([&] { answer = ShowMessageBox(parent, question.text, question.title, kMessageBoxYesNo); }))
        return true;
    if (answer == 1)
        RestoreFactory(kind);
    return true;
}

bool KeyboardSetupGUI::RestoreOfChoice(int choice, DefaultRestore& kind) const
{
    if (choice == 0) {
        kind = RESTORE_OS;
        return true;
    }
    // The optional entries follow in order; a missing one shifts the next up.
    std::vector<DefaultRestore> optional;
    if (HasQuorvelTemplate())
        optional.push_back(RESTORE_QUORVEL);
    if (HasAllTemplates())
        optional.push_back(RESTORE_TEMPLATES);
    // If only the file of all templates was found, choice 1 means RESTORE_TEMPLATES and choice 2
    // is refused. A refused choice leaves kind as it was.
    if (choice < 1 || choice > int(optional.size()))
        return false;
    kind = optional[std::size_t(choice - 1)];
    return true;
}

void KeyboardSetupGUI::RestoreFactory(DefaultRestore kind)
{
    // added, pads and saveButton all point to widgets removed here, so they are reset together.
    // This comes before StartRestore, whose pictures are added without Add and are therefore not
    // in the list.
    for (View* widget : added)
        RemoveChild(widget);
    added.clear();
    pads.clear();
    saveButton = nullptr;
    StartRestore(kind);
}

// The model pages' pads ------------------------------------------------------------------

void KeyboardSetupGUI::ExposePadsToServer()
{
    if (SolvaneKeyboardTypeDevice* keyboard = Keyboard()) {
        // Remembered in padsExposed, so that ReturnPadsToTemplate undoes just what this page did.
        keyboard->ExposePads(false);
        padsExposed = true;
    }
}

// Does nothing to the device unless this page exposed the pads and the device is still in the open
// list. The flag is cleared in either case, so a second call has no effect.
void KeyboardSetupGUI::ReturnPadsToTemplate()
{
    SolvaneKeyboardTypeDevice* keyboard = Keyboard();
    if (padsExposed && keyboard && DeviceIsListed(keyboard))
        keyboard->ExposePads(true);
    padsExposed = false;
}

void KeyboardSetupGUI::ShowPadHit(const QuorvelEvent& event)
{
    const SolvaneKeyboardTypeDevice* keyboard = Keyboard();
    const int pad = keyboard ? keyboard->PadOf(event) : -1;
    // Covers an event that belongs to no pad, a device that has gone and the empty list after a
    // restore.
    if (pad < 0 || pad >= int(pads.size()))
        return;
    // Scales a value from 0 to 1 to the menus' range and drops the fraction: 0.5 gives 63.5 and
    // shows 63, and 1 shows 127.
    pads[std::size_t(pad)].hit->SetText(std::to_string(int(event.value * 127.0f)));
}
