#include "Preferences/ShellNibs.h"

#include "Preferences/HardwareView.h"
#include "Preferences/NotificationController.h"
#include "Preferences/PreferenceView.h"
#include "Preferences/PreferencesForm.h"
#include "Preferences/QuorvelDelegate.h"
#include "Preferences/SoftwareView.h"
#include "platform/ui/Nib.h"
#include "shell/SetupSheetController.h"

#include <memory>

namespace {

void WireGeneralPage(PreferenceView& page)
{
    const std::pair<Platform::Button*, int> corners[] = {
        {&page.mTopRight, 1}, {&page.mBottomRight, 2}, {&page.mBottomLeft, 3}, {&page.mTopLeft, 4}};
    for (const auto& [button, tag] : corners) {
        button->SetTag(tag);
        Platform::Button* sender = button;
        button->SetAction([&page, sender] { page.positionButtonPressed(*sender); });
    }
    for (Platform::Button* box : {&page.mNotifyNewControlButton, &page.mFollowOnScreen, &page.launchAtLogin,
                                  &page.showNotification, &page.logicFriendly, &page.pickup, &page.maxmin,
                                  &page.disableLearnButton})
        box->SetToggle(true);
    page.showNotification.SetAction([&page] { page.showNotificationTicked(); });
    page.mDurationStepper.SetAction([&page] { page.updateTimeToLive(); });
    page.mShowNotificationFor.SetAction([&page] { page.controlTextDidChange(); });
    page.mShowNotificationFor.SetOnEndEditing([&page] { page.controlTextDidChange(); });
    page.previewButton.SetAction([&page] { page.previewNotification(); });
    page.pickup.SetAction([&page] { page.onPickup(); });
    page.maxmin.SetAction([&page] { page.onMaxMinLock(); });
    page.encAccel.AddItems({"Off", "Normal", "Fast"});
    page.encAccel.SetAction([&page] { page.onEncAccel(); });
    page.disableLearnButton.SetAction([&page] { page.OnDisableLearn(); });
    page.logicFriendly.SetAction([&page] { page.onLogicFriendly(); });
    page.focusDevice.SetAction([&page] { page.onFocusDevice(); });
    page.launchAtLogin.SetAction([&page] { page.onLaunchAtLogin(); });
}

void WireSoftwarePage(SoftwareView& page)
{
    page.mTableView.SetAction([&page] { page.RowSelected(page.mTableView); });
    page.mAdvTable.SetAction([&page] { page.RowSelected(page.mAdvTable); });
    page.rescanButton.SetAction([&page] { page.ScanSoftware(); });
    page.setupButton.SetAction([&page] { page.Setup(); });
    Wizard& wizard = page.mWizard;
    wizard.mSetupButton.SetAction([&page] { page.Setup(); });
    wizard.mTestButton.SetAction([&wizard] { wizard.buttonPressed(); });
    wizard.mMidiIn.SetAction([&wizard] { wizard.onMidiPortInSelection(); });
    wizard.mMidiOut.SetAction([&wizard] { wizard.onMidiPortOutSelection(); });
    wizard.mChannelMatrix.SetAction([&wizard] { wizard.onMidiChannelSelection(); });
    wizard.mHUICheckbox.SetToggle(true);
    wizard.mHUICheckbox.SetAction([&wizard] { wizard.HUICheckboxPressed(); });
    wizard.mHUIHeartbeat.SetToggle(true);
    wizard.mHUIHeartbeat.SetAction([&wizard] { wizard.HUIIgnoreHeartbeat(); });
    wizard.initWithFrame();
    // Until a row is chosen only the getting-started text shows.
    wizard.ShowOnlyPane(-1);
}

void WireHardwarePage(HardwareView& page)
{
    page.autoFocus.SetToggle(true);
    page.autoFocus.SetAction([&page] { page.onAutoFocus(); });
    page.mPluginCTable.SetAction([&page] { page.clientRowSelected(); });
    page.mPluginCTable.SetDoubleAction([&page] { page.doubleClickInTable(); });
    page.mappingOpenButton.SetAction([&page] { page.loadMapping(); });
    page.deviceSetupButton.SetAction([&page] { page.deviceSetup(); });
}

void WireSetupSheet(QuorvelDelegate& delegate)
{
    SetupSheetController& sheet = delegate.softwarePanel->setupSheetController();
    sheet.continueButton.SetAction([&sheet] { sheet.continueSetup(); });
    sheet.skipButton.SetAction([&sheet] { sheet.skipSetup(); });
    sheet.helpButton.SetAction([&sheet] { sheet.onPressHelp(); });
    sheet.closeButton.SetAction([&sheet] { sheet.closeSetupSheet(); });
    delegate.setupSheetStore = std::make_unique<Platform::NativeWindow>(Platform::Rect{0, 0, 520, 420});
    Platform::NativeWindow& window = *delegate.setupSheetStore;
    window.SetTitle("Quorvel Setup");
    window.SetToolbarVisible(false);
    window.Center();
    window.SetDelegate(&sheet);
    // Modal to the preferences window: nothing there (a rescan above all, which replaces
    // the managers the sheet wraps with) runs while the sheet is open.
    window.SetModalFor(delegate.window);
    window.SetForm(MakeSetupSheetForm(sheet));
    sheet.mSetupWindow = &window;
}

void BuildMainMenu(Platform::NibOwner&)
{
    QuorvelDelegate& delegate = QuorvelDelegate::Create();
    delegate.windowStore = std::make_unique<Platform::NativeWindow>(Platform::Rect{0, 0, 640, 480});
    delegate.windowStore->SetTitle("Quorvel Preferences");
    delegate.windowStore->SetToolbarVisible(false);
    delegate.windowStore->Center();
    delegate.tabStore = std::make_unique<Platform::TabView>(4);
    delegate.generalStore = std::make_unique<PreferenceView>();
    delegate.softwareStore = std::make_unique<SoftwareView>();
    delegate.hardwareStore = std::make_unique<HardwareView>();
    delegate.window = delegate.windowStore.get();
    delegate.tabView = delegate.tabStore.get();
    delegate.preferencePanel = delegate.generalStore.get();
    delegate.softwarePanel = delegate.softwareStore.get();
    delegate.hardware = delegate.hardwareStore.get();
    delegate.Connect("window", delegate.window);
    delegate.Connect("tabView", delegate.tabView);
    delegate.Connect("preferencePanel", delegate.preferencePanel);
    delegate.Connect("softwarePanel", delegate.softwarePanel);
    delegate.Connect("hardware", delegate.hardware);

    WireGeneralPage(*delegate.preferencePanel);
    WireSoftwarePage(*delegate.softwarePanel);
    WireHardwarePage(*delegate.hardware);
    delegate.preferencePanel->awakeFromNib();
    delegate.softwarePanel->awakeFromNib();
    delegate.hardware->awakeFromNib();
    delegate.softwarePanel->removeButton.SetAction([&delegate] { delegate.confirmUninstall(); });
    delegate.awakeFromNib();
    delegate.window->SetForm(MakePreferencesForm(delegate));
    WireSetupSheet(delegate);
}

void BuildHud(Platform::NibOwner& owner)
{
    auto* controller = dynamic_cast<NotificationController*>(&owner);
    if (!controller)
        return;
    controller->notif = std::make_unique<NotificationPanel>();
    controller->hyperlink = std::make_unique<NSTextFieldClickable>();
    NotificationPanel& panel = *controller->notif;
    controller->Connect("notif", &panel);
    controller->Connect("hyperlink", controller->hyperlink.get());
    controller->Connect("label1", &panel.label1);
    controller->Connect("label2", &panel.label2);
    controller->Connect("ntitle", &panel.ntitle);
    controller->Connect("closeButton", &panel.closeButton);
    controller->hyperlink->SetAction([controller] { controller->ClickText(); });
    // The fields from the top of the panel down, the link at the bottom.
    const double width = NotificationPanel::WIDTH - 30;
    constexpr double kClose = 20;
    const std::pair<Platform::TextField*, double> fields[] = {
        {&panel.ntitle, 105}, {&panel.label1, 75}, {&panel.label2, 50}, {controller->hyperlink.get(), 12}};
    for (const auto& [field, y] : fields) {
        // The title leaves the top right corner to the close button.
        field->SetFrame({15, y, field == &panel.ntitle ? width - kClose : width, 22});
        panel.AddSubview(field);
    }
    // A sticky notification stays until the user closes it: the close button shows always.
    panel.closeButton.SetTitle("\u00D7");
    panel.SetControls({{&panel.closeButton,
                        {NotificationPanel::WIDTH - kClose - 4, NotificationPanel::HEIGHT - kClose - 4, kClose, kClose}}});
    panel.awakeFromNib();
}

} // namespace

void RegisterShellNibs()
{
    Platform::RegisterNib("MainMenu", BuildMainMenu);
    Platform::RegisterNib("hud", BuildHud);
}
