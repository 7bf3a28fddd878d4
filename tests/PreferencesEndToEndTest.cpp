// The preferences window on a desktop with the whole system in processes of their own:
// an X server of the test's own (Xvfb), a private JACK server, the real server at a new
// user's first start, the simulated controller. The user, through XTest clicks, wraps a VST 2
// plug-in of the user's ".vst" folder from the plug-in table, and the VST 2 test host
// then loads the wrapper into the server; a click on the general page changes a setting
// in the preferences file. Several plug-ins, with names beyond ASCII and in a linked
// folder, wrap in one action of the keyboard.
#include "EndToEndSystem.h"

#include "shell/Auth.h"
#include "testing/TempFolder.h"
#include "testing/WidgetMap.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>

using namespace EndToEnd;

namespace fs = std::filesystem;

namespace {

// The desktop of the test: an X server of its own, the system with the simulated
// controller, and the real server at a new user's first start, whose first start opens
// the preferences window; this process works as the setup in the same home and root.
class PreferencesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Running()) << "Xvfb did not start";
        ASSERT_TRUE(system.Ready()) << "no private JACK server";
        system.ActAsSetup();
    }

    // Step: the server and its preferences window on the screen.
    void Start()
    {
        controller = system.StartController();
        ASSERT_TRUE(system.StartServerWithWidgetMap(*controller, server));
        ASSERT_NE(x.WaitForWindow("Quorvel Preferences", 30000), 0ul) << system.ServerLog();
        ASSERT_TRUE(map.Click(x, "tab:Software")) << map.Text();
    }

    // The plug-in table showing the format's row of the format table.
    ::testing::AssertionResult ShowFormat(const std::string& format)
    {
        int row = -1;
        if (!map.WaitUntil([&] { return (row = map.RowOf("mAdvTable", "Software", format)) >= 0; }) ||
            !map.Click(x, "mAdvTable/" + std::to_string(row) + "/Software"))
            return ::testing::AssertionFailure() << "no " << format << " row\n" << map.Text();
        return ::testing::AssertionSuccess();
    }

    void TearDown() override
    {
        if (!server)
            return;
        Auth::Uninstall();
        EXPECT_TRUE(system.StopServer(*server));
        controller->Send("quit");
        controller->Process().WaitForExit();
    }

    Testing::XServer x;
    System system;
    const Testing::WidgetMap map{system.WidgetMapPath()};
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> server;
};

} // namespace

TEST_F(PreferencesEndToEnd, APluginWrappedFromThePluginTableReachesTheServerAndAClickChangesASetting)
{
    const std::string vst = system.AddUserPlugin(TEST_PLUGIN, "QuorvelTestSynth.so");
    ASSERT_NO_FATAL_FAILURE(Start());

    // The software page: the VST row of the format table shows the VST 2 plug-ins.
    ASSERT_TRUE(ShowFormat("VST"));
    int row = -1;
    ASSERT_TRUE(map.WaitUntil([&] { return (row = map.RowOf("mPluginTable", "Plug-in", "QuorvelTestSynth")) >= 0; }))
        << map.Text() << system.ServerLog();
    const std::string enabled = "mPluginTable/" + std::to_string(row) + "/Enabled";
    EXPECT_EQ(map.Find(enabled)->text, "0");

    ASSERT_TRUE(map.Click(x, enabled));
    const std::string wrapper = vst + "/QuorvelTestSynth (Quorvel).so";
    ASSERT_TRUE(map.WaitUntil([&] { return fs::exists(wrapper); })) << system.ServerLog();
    EXPECT_TRUE(map.WaitUntil([&] {
        const int now = map.RowOf("mPluginTable", "Plug-in", "QuorvelTestSynth");
        const auto cell = map.Find("mPluginTable/" + std::to_string(now) + "/Enabled");
        return cell && cell->text == "1";
    })) << "the table shows the plug-in wrapped";
    EXPECT_TRUE(system.Vst2HostBecomesAClient(VST2_HOST_PROGRAM, wrapper));

    // The general page: soft takeover, on by default, switched off by a click.
    const std::string prefs = Testing::UserPreferencesFile(system.Home());
    ASSERT_TRUE(map.Click(x, "tab:General"));
    ASSERT_TRUE(map.Click(x, "pickup"));
    EXPECT_TRUE(map.WaitUntil([&] { return Testing::ReadFile(prefs).find("Pickup=0\n") != std::string::npos; }))
        << Testing::ReadFile(prefs);
}

namespace {

// The VST3 test module laid out as a bundle of that name in the folder: its library
// named after the bundle, as hosts load it.
void AddModule(const fs::path& folder, const std::string& name)
{
    const fs::path bundle = folder / (name + ".vst3");
    fs::copy(fs::path(TEST_MODULE).lexically_normal(), bundle, fs::copy_options::recursive);
    const fs::path libraries = bundle / "Contents/x86_64-linux";
    for (const fs::directory_entry& library : fs::directory_iterator(libraries))
        fs::rename(library.path(), libraries / (name + ".so"));
}

// The table's cell of the plug-in in that column, once the table lists it; "" when it
// never does.
std::string CellOf(const Testing::WidgetMap& map, const std::string& plugin, const std::string& column)
{
    int row = -1;
    map.WaitUntil([&] { return (row = map.RowOf("mPluginTable", "Plug-in", plugin)) >= 0; });
    return row < 0 ? "" : "mPluginTable/" + std::to_string(row) + "/" + column;
}

// Whether every plug-in's "Enabled" cell reads the state.
bool ShowsState(const Testing::WidgetMap& map, const std::vector<std::string>& plugins, const std::string& state)
{
    return map.WaitUntil([&] {
        for (const std::string& plugin : plugins) {
            const int row = map.RowOf("mPluginTable", "Plug-in", plugin);
            const auto cell = map.Find("mPluginTable/" + std::to_string(row) + "/Enabled");
            if (row < 0 || !cell || cell->text != state)
                return false;
        }
        return true;
    });
}

} // namespace

// The plug-in table as a user works it, with plug-ins whose names are not ASCII and a
// ".vst3" linked to a folder on another disk: two rows picked with Control held and the
// space bar wrap both at once; Control+A and the space bar wrap the whole VST3 list, and
// the one module that cannot be wrapped is named on screen with the cause; unticking
// asks first. The wrapper of the plug-in with the non-ASCII name reaches the server.
TEST_F(PreferencesEndToEnd, SeveralPluginsWrapInOneActionWhateverTheirNamesAndFolders)
{
    const std::string reverb = "R\xC3\xA9verb \xC3\x9Cnicode";
    const std::string vst = system.AddUserPlugin(TEST_PLUGIN, reverb + ".so");
    system.AddUserPlugin(TEST_PLUGIN, "Plain.so");
    const fs::path disk = fs::path(system.Scratch()) / "disk/vst3";
    fs::create_directories(disk);
    fs::create_directory_symlink(disk, fs::path(system.Home()) / ".vst3");
    const std::string bar = "B\xC3\xA4r";
    AddModule(disk, "Foo");
    AddModule(disk, bar);
    fs::create_directories(disk / "Broken.vst3/Contents/x86_64-linux");
    std::ofstream(disk / "Broken.vst3/Contents/x86_64-linux/Broken.so") << "no library";
    ASSERT_NO_FATAL_FAILURE(Start());

    // Two VST 2 plug-ins picked, Control held for the second, wrapped by one space bar.
    ASSERT_TRUE(ShowFormat("VST"));
    ASSERT_TRUE(map.Click(x, CellOf(map, "Plain", "Plug-in"))) << map.Text() << system.ServerLog();
    x.Key(XK_Control_L, true);
    ASSERT_TRUE(map.Click(x, CellOf(map, reverb, "Plug-in"))) << map.Text();
    x.Key(XK_Control_L, false);
    x.Tap(XK_space);
    const std::string unicodeWrapper = vst + "/" + reverb + " (Quorvel).so";
    EXPECT_TRUE(map.WaitUntil([&] { return fs::exists(unicodeWrapper) && fs::exists(vst + "/Plain (Quorvel).so"); }))
        << system.ServerLog();
    EXPECT_TRUE(ShowsState(map, {"Plain", reverb}, "1")) << map.Text();

    // The whole VST3 list in the linked folder: what wraps does, and what cannot is said.
    ASSERT_TRUE(ShowFormat("VST3"));
    ASSERT_TRUE(map.Click(x, CellOf(map, "Foo", "Plug-in"))) << map.Text();
    x.Key(XK_Control_L, true);
    x.Tap(XK_a);
    x.Key(XK_Control_L, false);
    x.Tap(XK_space);
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("alert:OK").has_value(); })) << map.Text() << system.ServerLog();
    const std::string log = system.ServerLog();
    EXPECT_NE(log.find("Quorvel: Quorvel could not enable these plug-ins:  Broken: the wrapper made for it does not load"),
              std::string::npos)
        << log;
    ASSERT_TRUE(map.AnswerAlert(x, "OK")) << map.Text();
    EXPECT_TRUE(fs::exists(disk / " Foo (Quorvel).vst3"));
    EXPECT_TRUE(fs::exists(disk / (" " + bar + " (Quorvel).vst3")));
    EXPECT_FALSE(fs::exists(disk / " Broken (Quorvel).vst3"));
    EXPECT_TRUE(ShowsState(map, {"Foo", bar}, "1")) << map.Text();

    // Unticking asks first, naming what sessions lose.
    ASSERT_TRUE(map.Click(x, CellOf(map, "Foo", "Enabled")));
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("alert:Remove").has_value(); })) << map.Text();
    EXPECT_NE(system.ServerLog().find("Remove Wrapper: Remove the Quorvel wrapper of \"Foo\"?  Sessions saved with"),
              std::string::npos)
        << system.ServerLog();
    EXPECT_TRUE(fs::exists(disk / " Foo (Quorvel).vst3")) << "nothing removed before the answer";
    ASSERT_TRUE(map.AnswerAlert(x, "Remove")) << map.Text();
    EXPECT_TRUE(map.WaitUntil([&] { return !fs::exists(disk / " Foo (Quorvel).vst3"); }));
    EXPECT_TRUE(fs::is_symlink(fs::path(system.Home()) / ".vst3"));

    // The wrapper of the plug-in with the non-ASCII name carries it to the server.
    EXPECT_TRUE(system.Vst2HostBecomesAClient(VST2_HOST_PROGRAM, unicodeWrapper));
}
