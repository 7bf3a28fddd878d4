// The application delegate with the real view window: the main menu's commands and
// which are enabled, tag 12, hiding the application, the "-setup" argument, the
// scripting uninstall (with the real managers and helper tool on the test's home), and
// the preferences window's pages.
#include "Preferences/tests/ShellTestSupport.h"

#include "Preferences/PreferenceView.h"
#include "Preferences/SoftwareView.h"
#include "common/Folders.h"
#include "common/PluginConfig.h"
#include "common/Preferences.h"
#include "platform/security/ServiceManagement.h"
#include "platform/system/LoginItems.h"
#include "platform/ui/AppleEvents.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/ProcessArguments.h"
#include "server/view/ViewWindow.h"
#include "server/view/osx/ViewWindowOSX.h"
#include "server/view/osx/hudWindowController.h"
#include "shell/ArdourSearchPath.h"
#include "shell/Auth.h"
#include "shell/AudioUnitPluginManager.h"
#include "shell/tests/FakePluginManager.h"
#include "shell/ScriptCommands.h"
#include "shell/ShellBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ShellTest;

namespace {

// The cast is unchecked: it holds only while the application's view window is a ViewWindowOSX.
hudWindowController& ViewController()
{
    return static_cast<ViewWindowOSX&>(App().GetViewWindow()).Controller();
}

// Asks the delegate about each tag from 0 to 13 in turn, so the result is ascending and can be
// compared with a literal list.
std::vector<int> EnabledTags()
{
    std::vector<int> tags;
    for (int tag = 0; tag <= 13; ++tag)
        if (Delegate().validateMenuItem(tag))
            tags.push_back(tag);
    return tags;
}

// One log for both the managers and the helper hook, so the order between them can be checked as
// well. Nothing clears it, so a second test using it would have to do so first.
std::vector<std::string> g_Calls;

// Stands in for a format's manager: Uninstall only logs the name and leaves the disk alone.
struct RecordingManager : ShellTest::FakePluginManager {
    std::string name;
    explicit RecordingManager(std::string n) : name(std::move(n)) {}
    void Uninstall() override { g_Calls.push_back("uninstall " + name); }
};

} // namespace

// Changes one input at a time: learn mode, key window, page. Tags 0 and 1 stay enabled throughout,
// 12 and 13 need learn reported off, and 2 to 9 need the view to be key as well. Tag 10 needs a
// later page and 11 an earlier one. The first check requires a view that has not reported anything
// yet.
TEST(Delegate, TheViewWindowsReportsDecideWhichMappingCommandsAreEnabled)
{
    Delegate();
    EXPECT_EQ(EnabledTags(), (std::vector<int>{0, 1})) << "nothing reported yet";

    hudWindowController& view = ViewController();
    view.editView().listenForKeystrokes(false);
    EXPECT_EQ(EnabledTags(), (std::vector<int>{0, 1, 12, 13})) << "learn off, but the view is not key";

    view.window().BecomeKey();
    // The arguments are the current page and the page count: 1 of 3 enables tag 10 only, 3 of 3
    // tag 11 only, and 1 of 1 neither.
    view.notifyPageChange(1, 3);
    EXPECT_EQ(EnabledTags(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13})) << "first page";
    view.notifyPageChange(3, 3);
    EXPECT_EQ(EnabledTags(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13})) << "last page";
    view.notifyPageChange(1, 1);
    EXPECT_EQ(EnabledTags(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13})) << "one page";

    // The window is still key here, so this shows that learn mode alone overrides the other two
    // inputs.
    view.editView().listenForKeystrokes(true);
    EXPECT_EQ(EnabledTags(), (std::vector<int>{0, 1})) << "learn on: the keys go to the learn field";
    view.editView().listenForKeystrokes(false);
    view.window().ResignKey();
    EXPECT_EQ(EnabledTags(), (std::vector<int>{0, 1, 12, 13}));
}

TEST(Delegate, Tag12HidesTheViewWindowElseClosesThePreferences)
{
    QuorvelDelegate& delegate = Delegate();
    // Tag 12 is disabled until learn mode is reported off, and choosing it would then fail.
    ViewController().editView().listenForKeystrokes(false);
    ViewWindow& view = App().GetViewWindow();
    // Both windows are open at the start, so the first choice of tag 12 proves that the view
    // window takes precedence and the second that the preferences come next.
    ShowPrefs(2);
    view.Show(true);
    ASSERT_TRUE(delegate.ChooseMainMenuItem(12));
    // The main loop has to run before the effect of the command is checked.
    RunMain();
    EXPECT_FALSE(view.IsShown());
    EXPECT_TRUE(delegate.window->IsVisible());
    ASSERT_TRUE(delegate.ChooseMainMenuItem(12));
    RunMain();
    EXPECT_FALSE(delegate.window->IsVisible());

    ASSERT_TRUE(delegate.ChooseMainMenuItem(0));
    EXPECT_EQ(delegate.tabView->GetSelectedIndex(), 3) << "tag 0: the fourth tab";
    ASSERT_TRUE(delegate.ChooseMainMenuItem(1));
    EXPECT_EQ(delegate.tabView->GetSelectedIndex(), 0);
}

TEST(Delegate, HidingTheApplicationHidesTheViewWindow)
{
    Delegate();
    ViewWindow& view = App().GetViewWindow();
    view.Show(true);
    // Lets the showing finish first; the hiding below is then expected at once, without another
    // turn of the loop.
    RunMain();
    Platform::HideApplication();
    EXPECT_FALSE(view.IsShown());
}

TEST(Delegate, SetupAsTheFirstArgumentOnlyOpensTheSoftwarePage)
{
    QuorvelDelegate& delegate = Delegate();
    // Only the first run should open the page: the second differs in case, and the third has the
    // argument in second place.
    const std::vector<std::vector<std::string>> runs = {
        {"QuorvelServer", "-setup"}, {"QuorvelServer", "-Setup"}, {"QuorvelServer", "-x", "-setup"}};
    for (const auto& arguments : runs) {
        // Closes what the previous run may have opened, so visibility afterwards belongs to this
        // run alone.
        HidePrefs();
        Platform::SetProcessArgumentsForTesting(arguments);
        // Posted before the loop starts, so the loop finds it and returns instead of waiting for
        // events.
        Platform::PostToMainThread([] { QuitEventLoop(); });
        EXPECT_EQ(RunEventLoop(), 1);
        EXPECT_EQ(delegate.window->IsVisible(), arguments[1] == "-setup") << arguments[1];
        if (delegate.window->IsVisible())
            EXPECT_EQ(delegate.tabView->GetSelectedIndex(), 1);
    }
}

TEST(Delegate, TheScriptingUninstallReturnsAtOnceThenRemovesEverythingInOrderAndEndsTheLoop)
{
    // Indexed by the factory's format number. This order differs from the page's own, AU, VST,
    // VST3, RTAS, which is the one the uninstall is expected to follow.
    const char* const names[] = {"VST", "AU", "RTAS", "VST3"};
    // Installed before the delegate is fetched and the page shown, so that the managers made from
    // here on are the recorders. The capture copies the name, so each factory keeps its own.
    for (int format = 0; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, [name = names[format]] { return std::make_unique<RecordingManager>(name); });
    QuorvelDelegate& delegate = Delegate();
    ApplicationLoad();
    // Takes the place of the real helper run and logs its turn, which must come after all four
    // managers.
    Auth::SetUninstallHookForTesting([] { g_Calls.push_back("helper"); });
    ShowPrefs(1);

    EXPECT_EQ(Platform::DispatchAppleEvent(kQuorvelSuite, kWipeCommandID), 0);
    // Checked before the loop runs: a command that did the work directly would already have filled
    // the log.
    EXPECT_TRUE(g_Calls.empty()) << "the command only posts";
    Platform::RunApplicationEventLoop();  // the uninstall ends it
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"uninstall AU", "uninstall VST", "uninstall VST3", "uninstall RTAS",
                                                 "helper"}));
    EXPECT_FALSE(delegate.window->IsVisible());
    // The hook and the factories outlive the test, so they are reset for whatever runs next in the
    // process. The checks after they are set are all EXPECTs, so a failed one still reaches this.
    Auth::SetUninstallHookForTesting(nullptr);
    for (int format = 0; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, {});
}

// The real managers and the real helper tool on the test's home: what a setup left there.
TEST(Delegate, UninstallRemovesWhatTheSystemInstalledForTheUserAndKeepsTheUsersFiles)
{
    namespace fs = std::filesystem;
    QuorvelDelegate& delegate = Delegate();
    ApplicationLoad();
    const std::string tools = "/Applications/QuorvelServer.app/Contents/Library/LaunchServices/";
    // The helper is copied to its place in the application bundle, but below the test's root
    // rather than the machine's own.
    fs::create_directories(Home().Root() + tools);
    fs::copy_file(std::string(QUORVEL_TEST_STAGE_ROOT) + tools + Auth::kHelperLabel,
                  Home().Root() + tools + Auth::kHelperLabel, fs::copy_options::overwrite_existing);
    const Testing::TempFolder& folder = Home().Folder();
    const std::string real = folder.WriteFile("home/.vst/Foo.so", "real foo");
    const std::string wrapper = folder.WriteFile("home/.vst/Foo (Quorvel).so", "wrapper");
    // Ties the wrapper to the plug-in it wraps. Both lie in the same folder, so the uninstall must
    // remove one and leave its neighbour.
    ASSERT_TRUE(CreatePluginConfig(GetVSTWrapperIniFile())->SetPluginData(false, "Foo (Quorvel).so", real));
    const std::string real3 = folder.WriteFile("home/.vst3/Foo.vst3/Contents/x86_64-linux/Foo.so", "real foo");
    folder.WriteFile("home/.vst3/ Foo (Quorvel).vst3/Contents/x86_64-linux/ Foo (Quorvel).so", "wrapper");
    ASSERT_TRUE(Platform::AddLoginItem(GetServerExecutable()));
    // The user's own map and instance files, which must survive along with the real plug-ins.
    const std::string map = GetUserQuorvelDir() + "/Mine.xml", instance = GetUserQuorvelInstanceDir() + "/Foo 1.xml";
    for (const std::string& file : {map, instance}) {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file) << "<map/>";
    }
    // Writes the preferences file, so that its presence at the end means it was kept.
    App().SavePrefs();
    // Ardour's settings, as Ardour wrote them, given the wrappers' folder by the setup.
    const std::string ardour = folder.WriteFile(
        "home/.config/ardour7/config",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
        "    <Option name=\"plugin-path-lxvst\" value=\"/usr/lib/lxvst\"/>\n  </Config>\n</Ardour>\n");
    // Read before the search path is added, as the uninstall must bring back exactly this text.
    const std::string ardourBefore = Testing::ReadFile(ardour);
    std::string why;
    ASSERT_TRUE(ArdourSearchPath(ArdourSearchPath::ConfigFolder(7)).Add({Home().Home() + "/.vst"}, why)) << why;
    // Without a real change here, the later comparison with the original text would pass even if
    // nothing were restored.
    ASSERT_NE(Testing::ReadFile(ardour), ardourBefore);

    delegate.softwarePanel->ScanSoftware();  // the page's managers, as the rescan button makes them
    // Made after the page's scan: a wrapper whose plug-in has gone.
    const std::string orphan = folder.WriteFile("home/.vst3/ Gone (Quorvel).vst3/Contents/x86_64-linux/ Gone (Quorvel).so", "w");

    // The command only posts its work, so the files are checked after the loop has ended.
    ASSERT_EQ(Platform::DispatchAppleEvent(kQuorvelSuite, kUninstallCommandID), 0);
    Platform::RunApplicationEventLoop();  // the uninstall ends it
    // Beyond the wrappers this covers the traces of the setup itself: the wrapper list, the
    // helper's socket, the copy of Ardour's settings and the record of the change. The "Gone"
    // wrapper was made after the scan, so its removal cannot rest on that scan's results.
    for (const std::string& gone : {wrapper, Home().Home() + "/.vst3/ Foo (Quorvel).vst3",
                                    Home().Home() + "/.vst3/ Gone (Quorvel).vst3", GetVSTWrapperIniFile(),
                                    Platform::HelperToolSocket(Auth::kHelperLabel), ardour + ".before-quorvel",
                                    ArdourSearchPath::RecordFile()})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_EQ(Testing::ReadFile(ardour), ardourBefore) << "Ardour's settings as they were";
    EXPECT_FALSE(PreferenceView::isAppALoginItem());
    for (const std::string& kept : {real, real3, map, instance, GetPrefsFile()})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST(Delegate, TheApplicationTerminatingRunsTheServersShutDown)
{
    Delegate();
    // With the old file gone, any text found afterwards must have been written during termination.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(GetPrefsFile());
    Platform::TerminateApplication();
    EXPECT_FALSE(PrefsText().empty()) << "OnExit saved the preferences";
}
