#include "Preferences/PreferencesForm.h"

#include "Preferences/HardwareView.h"
#include "Preferences/PreferenceView.h"
#include "Preferences/QuorvelDelegate.h"
#include "Preferences/SoftwareView.h"
#include "common/Folders.h"
#include "shell/SetupSheetController.h"
#include "shell/ShellBridge.h"

#include <algorithm>

namespace {

using Platform::FormColumn;
using Platform::FormControl;
using Platform::FormLabel;
using Platform::FormNode;
using Platform::FormRow;
using Kind = FormNode::Kind;

FormNode Pane(Platform::Box& box, std::vector<FormNode> children)
{
    FormNode node = FormColumn(std::move(children), true);
    node.kind = Kind::Pane;
    node.control = &box;
    return node;
}

FormNode Page(const std::string& title, std::vector<FormNode> children)
{
    FormNode node = FormColumn(std::move(children));
    node.kind = Kind::Page;
    node.title = title;
    return node;
}

FormNode Table(const std::string& name, Platform::DataTable& table, std::vector<std::string> titles,
               std::vector<std::string> pictures = {})
{
    FormNode node = FormControl(Kind::Table, name, table);
    node.columnTitles = std::move(titles);
    node.imageColumns = std::move(pictures);
    node.expand = true;
    return node;
}

// A menu's name for tests: its title without spaces.
std::string MenuName(std::string title)
{
    title.erase(std::remove(title.begin(), title.end(), ' '), title.end());
    return "menu:" + title;
}

FormNode MenuItem(const std::string& title, std::function<void()> action, std::function<bool()> enabled = {})
{
    FormNode node;
    node.kind = Kind::MenuItem;
    node.name = MenuName(title);
    node.title = title;
    node.action = std::move(action);
    node.enabled = std::move(enabled);
    return node;
}

// A command of the main menu by its tag.
FormNode Command(QuorvelDelegate& delegate, const std::string& title, int tag)
{
    return MenuItem(
        title, [&delegate, tag] { delegate.ChooseMainMenuItem(tag); },
        [&delegate, tag] { return delegate.validateMenuItem(tag); });
}

FormNode Separator()
{
    FormNode node;
    node.kind = Kind::Separator;
    return node;
}

FormNode Menu(const std::string& title, std::vector<FormNode> items)
{
    FormNode node;
    node.kind = Kind::Menu;
    node.name = MenuName(title);
    node.title = title;
    node.children = std::move(items);
    return node;
}

FormNode MainMenu(QuorvelDelegate& delegate)
{
    FormNode bar;
    bar.kind = Kind::MenuBar;
    bar.children = {
        Menu("Quorvel", {Command(delegate, "About Quorvel", 0), Command(delegate, "Preferences...", 1),
                         MenuItem("Setup Wizard...", [&delegate] { delegate.showPrefs(1); }), Separator(),
                         MenuItem("Uninstall...", [&delegate] { delegate.confirmUninstall(); }), Separator(),
                         Command(delegate, "Close", 12),
                         // The way out where no panel shows the status item.
                         MenuItem("Quit", [] { QuitEventLoop(); })}),
        Menu("File", {Command(delegate, "Open Mapping...", 2), Command(delegate, "Save Mapping", 3),
                      Command(delegate, "Save Mapping As...", 4)}),
        Menu("Mapping", {Command(delegate, "Add Page", 5), Command(delegate, "Remove Page", 6),
                         Command(delegate, "Clear All", 7), Command(delegate, "Set As Default", 8),
                         Command(delegate, "Revert To Client", 9), Separator(), Command(delegate, "Page Down", 10),
                         Command(delegate, "Page Up", 11)}),
        Menu("Help", {MenuItem("Quorvel Help", [&delegate] { delegate.showHelp(); })}),
    };
    return bar;
}

FormNode MidiClientSettings(Wizard& wizard)
{
    return FormColumn({
        FormRow({FormLabel("MIDI input:"), FormControl(Kind::Combo, "mMidiIn", wizard.mMidiIn)}),
        FormRow({FormLabel("MIDI output:"), FormControl(Kind::Combo, "mMidiOut", wizard.mMidiOut)}),
        FormLabel("MIDI channels:"),
        FormControl(Kind::Matrix, "mChannelMatrix", wizard.mChannelMatrix),
        FormControl(Kind::CheckBox, "mHUICheckbox", wizard.mHUICheckbox, "HUI"),
        FormControl(Kind::CheckBox, "mHUIHeartbeat", wizard.mHUIHeartbeat, "Ignore the HUI heartbeat"),
    });
}

FormNode CornerButton(QuorvelDelegate& delegate, Platform::Button& button, const std::string& name,
                      const std::string& title)
{
    FormNode node = FormControl(Kind::Button, name, button, title);
    const int corner = button.GetTag();
    node.on = [&delegate, corner] { return delegate.getNotificationPosition() == corner; };
    return node;
}

FormNode GeneralPage(QuorvelDelegate& delegate, PreferenceView& page, Wizard& wizard)
{
    FormNode notifications = FormColumn({
        FormControl(Kind::CheckBox, "showNotification", page.showNotification, "Show notifications"),
        // A spin button is the number and its arrows in one: the field beside it would only
        // show the same number again.
        FormRow({FormLabel("Show them for"), FormControl(Kind::Stepper, "mDurationStepper", page.mDurationStepper),
                 FormLabel("seconds")}),
        FormLabel("Notification corner:"),
        FormRow({CornerButton(delegate, page.mTopLeft, "mTopLeft", "Top left"),
                 CornerButton(delegate, page.mTopRight, "mTopRight", "Top right")}),
        FormRow({CornerButton(delegate, page.mBottomLeft, "mBottomLeft", "Bottom left"),
                 CornerButton(delegate, page.mBottomRight, "mBottomRight", "Bottom right")}),
        FormControl(Kind::Button, "previewButton", page.previewButton, "Preview"),
        FormControl(Kind::CheckBox, "launchAtLogin", page.launchAtLogin, "Launch at login"),
    });
    FormNode editing = FormColumn({
        FormControl(Kind::CheckBox, "pickup", page.pickup, "Soft takeover (pick-up)"),
        FormControl(Kind::CheckBox, "maxmin", page.maxmin, "Lock the minimum and maximum while editing"),
        FormRow({FormLabel("Encoder acceleration:"), FormControl(Kind::Choice, "encAccel", page.encAccel)}),
        FormRow({FormLabel("Focus device:"), FormControl(Kind::Choice, "focusDevice", page.focusDevice)}),
        FormControl(Kind::CheckBox, "disableLearnButton", page.disableLearnButton, "Disable the learn button"),
        FormControl(Kind::CheckBox, "logicFriendly", page.logicFriendly, "Logic-friendly Audio Unit names"),
        MidiClientSettings(wizard),
    });
    return Page("General", {FormRow({notifications, editing})});
}

FormNode SoftwarePage(SoftwareView& page)
{
    Wizard& wizard = page.mWizard;
    FormNode plugins = Table("mPluginTable", page.mPluginTable, {"Enabled", "Plug-in", "Notes", "Path"});
    plugins.checkColumn = "Enabled";
    plugins.middleCutColumns = {"Path"};
    PluginTable& table = page.mPluginTable;
    // A click on a check box switches the wrapping of that plug-in, as the space bar
    // does for the selected rows.
    plugins.check = [&table](int row) {
        table.selectRows({row}, false);
        table.enablePlug();
    };
    FormNode left = FormColumn({
        Table("mTableView", page.mTableView, {"", "Software", "Status", ""}, {"SoftwareIcon", "Status"}),
        Table("mAdvTable", page.mAdvTable, {"", "Format", ""}, {"SoftwareIcon"}),
        FormRow({FormControl(Kind::Button, "rescanButton", page.rescanButton, "Rescan"),
                 FormControl(Kind::Button, "removeButton", page.removeButton, "Uninstall...")}),
    });
    FormNode wizardPane = FormColumn(
        {
            FormControl(Kind::RichText, "mRTFPage", wizard.mRTFPage),
            Pane(wizard.Pane(0),
                 {FormControl(Kind::Label, "dawDetected", wizard.dawDetected),
                  Pane(wizard.mBox, {FormControl(Kind::Label, "enableText", wizard.enableText),
                                     FormControl(Kind::Choice, "mDevices", wizard.mDevices),
                                     FormControl(Kind::Button, "mSetupButton", wizard.mSetupButton)}),
                  FormRow({FormControl(Kind::Button, "mTestButton", wizard.mTestButton, "Test"),
                           FormControl(Kind::Image, "mTestResult", wizard.mTestResult)})}),
            Pane(wizard.Pane(1),
                 {plugins, FormLabel("Tick a plug-in to wrap it for Quorvel; untick it to remove the wrapper. To switch "
                                     "several at once, select them (Ctrl+click, Shift+click, Ctrl+A for all) and press "
                                     "Space.")}),
            Pane(wizard.Pane(2), {MidiClientSettings(wizard)}),
        },
        true);
    return Page("Software", {FormRow({left, wizardPane}, true)});
}

FormNode HardwarePage(HardwareView& page)
{
    return Page("Hardware", {
        Table("keyboardTable", page.keyboardTable, {"", "Controller"}, {"HardwareIcon"}),
        Table("mPluginCTable", page.mPluginCTable,
              {"Plug-in", "Maker", "Type", "Instance", "Preset", "Instance name", "Parameters"}),
        FormControl(Kind::Label, "mappingTitle", page.mappingTitle),
        FormControl(Kind::Label, "mappingType", page.mappingType),
        FormControl(Kind::Label, "mappingControls", page.mappingControls),
        FormRow({FormControl(Kind::Button, "mappingOpenButton", page.mappingOpenButton, "Open Mapping"),
                 FormControl(Kind::Button, "deviceSetupButton", page.deviceSetupButton, "Device Setup...")}),
        FormControl(Kind::CheckBox, "autoFocus", page.autoFocus, "Focus follows the controller's screen"),
    });
}

FormNode AboutPage(PreferenceView& page)
{
    return Page("About", {FormControl(Kind::Label, "versionInfo", page.versionInfo),
                          FormControl(Kind::Label, "aboutString", page.aboutString)});
}

} // namespace

std::unique_ptr<FormNode> MakePreferencesForm(QuorvelDelegate& delegate)
{
    FormNode tabs = FormControl(Kind::Tabs, "tabView", *delegate.tabView);
    tabs.expand = true;
    tabs.children = {GeneralPage(delegate, *delegate.preferencePanel, delegate.softwarePanel->mWizard),
                     SoftwarePage(*delegate.softwarePanel), HardwarePage(*delegate.hardware),
                     AboutPage(*delegate.preferencePanel)};
    return std::make_unique<FormNode>(FormColumn({MainMenu(delegate), tabs}));
}

std::unique_ptr<FormNode> MakeSetupSheetForm(SetupSheetController& sheet)
{
    FormNode progress = FormControl(Kind::Progress, "mProgressBar", sheet.mProgressBar);
    progress.fraction = [&sheet] { return sheet.progressValue / 100; };
    FormNode guide = FormControl(Kind::RichText, "mSetupScrollView", sheet.mSetupScrollView);
    guide.text = [&sheet] { return sheet.rtfText; };
    guide.textFolder = [&sheet] { return sheet.rtfFolder; };
    guide.expand = true;
    std::vector<FormNode> rows;
    FormNode pictures = FormRow({});
    for (auto [name, image] : {std::pair{"progressIndex", &sheet.progressIndex}, std::pair{"greenTick", &sheet.greenTick},
                               std::pair{"connectionStatus", &sheet.connectionStatus}}) {
        FormNode node = FormControl(Kind::Image, name, *image);
        node.imageFolder = GetResourcesDirectory();
        pictures.children.push_back(node);
    }
    rows.push_back(pictures);
    rows.push_back(FormControl(Kind::Label, "pageTitle", sheet.pageTitle));
    for (auto [name, field] : {std::pair{"textInfo1", &sheet.textInfo1}, std::pair{"textInfo2", &sheet.textInfo2},
                               std::pair{"pluginCount", &sheet.pluginCount},
                               std::pair{"pluginProgress", &sheet.pluginProgress},
                               std::pair{"wrappedPlugin", &sheet.wrappedPlugin}, std::pair{"textInfo3", &sheet.textInfo3},
                               std::pair{"textInfo4", &sheet.textInfo4}})
        rows.push_back(FormControl(Kind::Label, name, *field));
    rows.push_back(progress);
    rows.push_back(guide);
    rows.push_back(FormRow({FormControl(Kind::Button, "helpButton", sheet.helpButton, "Help"),
                            FormControl(Kind::Button, "closeButton", sheet.closeButton, "Cancel"),
                            FormControl(Kind::Button, "skipButton", sheet.skipButton),
                            FormControl(Kind::Button, "continueButton", sheet.continueButton)}));
    FormNode column = FormColumn(std::move(rows), true);
    column.kind = Kind::Page;
    return std::make_unique<FormNode>(column);
}
