// A real Linux host: Debian's Ardour, headless, holds a wrapper that the project's own
// setup made, with the real server, the simulated controller and a private JACK server,
// each in a process of its own: the VST3 wrapper the VST3 plug-in manager's enable made
// around the VST3 test module, and the VST 2 wrapper the VST 2 plug-in manager's enable
// made around one of Debian's dragonfly plug-ins. Ardour's scanner indexes the wrapper,
// and a session loads the wrapped plug-in from the wrapper: it reaches the server, a knob
// moves its parameter as Ardour holds it, Ardour's edit shows on the controller, and the
// saved session reopens with the wrapper and its values. And the setup as a user meets it
// on the desktop: the setup sheet of Ardour, reached from the software page, wraps both
// plug-ins and gives Ardour the folder of the VST 2 wrapper; Ardour then lists the real
// and the wrapped plug-ins apart, and the uninstall gives Ardour's settings back as they
// were.
#include "EndToEndSystem.h"

#include "ChildProcess.h"
#include "shell/Auth.h"
#include "shell/IPluginManager.h"
#include "platform/system/InstalledApplications.h"
#include "shell/ShellBridge.h"
#include "testing/TempFolder.h"
#include "testing/WidgetMap.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace EndToEnd;

namespace {

namespace fs = std::filesystem;

const std::string kArdour = "/usr/bin/ardour7-lua";
const std::string kVst3Scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const std::string kVst2Scanner = "/usr/lib/ardour7/ardour-vst-scanner";
const std::string kDragonfly = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";

// The class id Ardour lists for the wrapped "Foo": the real id XORed with the wrappers' mask.
std::string WrappedFooId()
{
    const std::string real = "FooTestProcessor";
    const std::string mask = "Quorvel wrapped.";
    std::string hex;
    for (std::size_t i = 0; i < real.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", unsigned((real[i] ^ mask[i]) & 0xFF));
        hex += digits;
    }
    return hex;
}

// The text after "<prefix> " of the line the program answered.
std::string Answer(Program& program, const std::string& prefix, int watchdogSeconds = 30)
{
    const std::string line = program.ReadUntil(prefix, watchdogSeconds);
    return line.size() > prefix.size() ? line.substr(prefix.size() + 1) : "";
}

// Ardour's value of the parameter at its index once it differs from before; "" when it
// did not change within the watchdog.
std::string ChangedValue(Program& ardour, int index, const std::string& before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string prefix = "value " + std::to_string(index);
    do {
        ardour.WriteLine("get(" + std::to_string(index) + ")");
        const std::string value = Answer(ardour, prefix);
        if (value != before)
            return value;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

// Runs one of Ardour's scanners on the module in the system's home; its output on failure.
std::string Scan(System& system, const std::string& scanner, const std::string& module)
{
    std::unique_ptr<Program> scan = system.StartProgram(
        "/bin/sh", {"-c", "LD_LIBRARY_PATH=/usr/lib/ardour7 exec \"$0\" -f \"$1\" 2>&1", scanner, module});
    scan->ReadUntil("no such line", 60);
    return scan->WaitForExit() == 0 ? "" : "scanner failed: " + scan->Output();
}

// Ardour's index keeps whole seconds and takes a module written within the second of its
// scan as newer than the index; the wrapper is dated back as if made earlier.
void DateBack(const fs::path& wrapper)
{
    const auto earlier = fs::last_write_time(wrapper) - std::chrono::seconds(10);
    if (fs::is_directory(wrapper))
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(wrapper))
            fs::last_write_time(entry.path(), earlier);
    fs::last_write_time(wrapper, earlier);
}

// Enables the plug-in of that name in the plug-in manager, as the software page does.
bool Enable(IPluginManager& manager, const std::string& name)
{
    manager.FindPlugins(true);
    for (int i = 0; i < manager.GetPlugCount(); ++i)
        if (manager.GetPlugName(i) == name)
            return manager.EnablePlugin(i);
    return false;
}

// What differs between the wrapped plug-ins Ardour holds.
struct Hosted {
    std::string type;       // Ardour's plug-in type
    std::string id;         // the wrapper's id as Ardour lists it
    std::string module;     // the wrapper's file Ardour loads
    std::string browsed;    // its name in the controller's browser
    std::string focused;    // a parameter name on the display once focused
    int moved;              // the index in Ardour of the parameter the encoder moves
    std::string encoder;    // the turn that moves it
    int edited;             // the index in Ardour of the parameter Ardour edits
    std::string edit;       // its new value (plain)
    std::string shown;      // and that value on the display
};

// The real server, the simulated controller and a private JACK server in a fresh home,
// this process working as the setup in the same home and root as the programs.
class ArdourEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kArdour) || !fs::exists(kVst3Scanner) || !fs::exists(kVst2Scanner))
            GTEST_SKIP() << "ardour is not installed";
        ASSERT_TRUE(system.Ready()) << "no private JACK server";
    }

    // The setup in the system's home and root, the controller and the server.
    void Start()
    {
        system.ActAsSetup();
        controller = system.StartController();
        ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
        ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));
    }

    // The VST3 test module "Foo" in the user's ".vst3" folder, wrapped by the VST3 plug-in
    // manager and indexed by Ardour's scanner; the wrapper's module.
    void WrapFoo(fs::path& module)
    {
        const fs::path vst3 = fs::path(system.Home()) / ".vst3";
        fs::create_directories(vst3);
        fs::copy(fs::path(TEST_MODULE).lexically_normal(), vst3 / "Foo.vst3", fs::copy_options::recursive);
        {
            std::unique_ptr<IPluginManager> manager(CreateCubasePluginManager());
            ASSERT_TRUE(Enable(*manager, "Foo"));
        }
        const fs::path wrapper = vst3 / " Foo (Quorvel).vst3";
        module = wrapper / "Contents/x86_64-linux/ Foo (Quorvel).so";
        ASSERT_TRUE(fs::exists(module));
        DateBack(wrapper);
        ASSERT_EQ(Scan(system, kVst3Scanner, wrapper.string()), "");
    }

    // What Ardour holds of the wrapped "Foo": the encoder moves the fifth, "Param 4";
    // Ardour's "Param 3" at plain 9 of 10.
    static Hosted Foo(const fs::path& module)
    {
        return {"VST3", WrappedFooId(), module.string(), "Foo", "Param 9", 4, "encoder 4 5", 3, "9.0", "0.90"};
    }

    // Picked in the controller's browser, the wrapped plug-in shows its parameters.
    bool Focus(const Hosted& hosted)
    {
        controller->Send("press fx");
        controller->Send("release fx");
        if (!controller->WaitForText("left", 0, hosted.browsed, 30))
            return false;
        controller->Send("encoder 1 1");
        return controller->WaitForText("left", 0, hosted.focused, 30);
    }

    // A session holding the wrapped plug-in, focused on the controller: the encoder moves
    // its parameter as Ardour holds it, the first turn by one step from the plug-in's own
    // value, as far as the next turn takes it on; Ardour's value after the moves.
    void Load(const Hosted& hosted, const std::string& session, std::string& after)
    {
        ardour = system.StartProgram(kArdour, {ARDOUR_SESSION_SCRIPT});
        ASSERT_NE(ardour->ReadUntil("ready", 60), "") << ardour->Output();
        ardour->WriteLine("create(\"" + session + "\", \"session\", \"" + hosted.id + "\", \"" + hosted.type + "\")");
        ASSERT_EQ(Answer(*ardour, "created"), hosted.id + " " + hosted.module) << ardour->Output();
        ASSERT_TRUE(Focus(hosted)) << controller->Text("left", 0) << system.ServerLog();

        const std::string moved = "value " + std::to_string(hosted.moved);
        ardour->WriteLine("get(" + std::to_string(hosted.moved) + ")");
        const std::string before = Answer(*ardour, moved);
        controller->Send(hosted.encoder);
        const std::string first = ChangedValue(*ardour, hosted.moved, before);
        ASSERT_NE(first, "") << before << " | " << ardour->Output();
        controller->Send(hosted.encoder);
        after = ChangedValue(*ardour, hosted.moved, first);
        ASSERT_NE(after, "") << first << " | " << ardour->Output();
        const double step = std::stod(first) - std::stod(before);
        EXPECT_GT(step, 0.0) << before << " -> " << first;
        // Ardour prints four decimals.
        EXPECT_NEAR(step, std::stod(after) - std::stod(first), 2e-4) << before << " -> " << first << " -> " << after;
    }

    // Ardour ends its session and exits.
    void Quit()
    {
        ardour->WriteLine("quit");
        EXPECT_NE(ardour->ReadUntil("bye", 60), "") << ardour->Output();
        EXPECT_EQ(ardour->WaitForExit(60), 0);
    }

    // And then Ardour's edit reaches the display, and the saved session reopens with the
    // wrapped plug-in and its values, back on the server.
    void RunSession(const Hosted& hosted)
    {
        const std::string session = system.Scratch() + "/session";
        std::string after;
        ASSERT_NO_FATAL_FAILURE(Load(hosted, session, after));

        // Ardour hands its edits to a VST3 plug-in's controller while the editor is open or
        // when it saves; headless, the save does.
        const std::string edited = std::to_string(hosted.edited);
        ardour->WriteLine("set(" + edited + ", " + hosted.edit + ")");
        ASSERT_NE(ardour->ReadUntil("set " + edited), "");
        ardour->WriteLine("save()");
        ASSERT_NE(ardour->ReadUntil("saved"), "");
        EXPECT_TRUE(controller->WaitForText("left", 1, hosted.shown)) << controller->Text("left", 1);

        ardour->WriteLine("reopen(\"" + session + "\", \"session\")");
        ASSERT_EQ(Answer(*ardour, "reopened", 60), hosted.id + " " + hosted.module) << ardour->Output();
        const std::string moved = "value " + std::to_string(hosted.moved);
        ardour->WriteLine("get(" + std::to_string(hosted.moved) + ")");
        EXPECT_EQ(Answer(*ardour, moved), after);
        EXPECT_TRUE(Focus(hosted)) << controller->Text("left", 0);
        Quit();
    }

    void TearDown() override
    {
        unsetenv("LXVST_PATH");
        if (!server)
            return;
        Auth::Uninstall();
        EXPECT_TRUE(system.StopServer(*server));
        EXPECT_TRUE(controller->Quit());
    }

    System system;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> server;
    std::unique_ptr<Program> ardour;
};

} // namespace

// The VST3 test module wrapped by the VST3 plug-in manager; Ardour lists the wrapper under
// its own id beside the real one.
TEST_F(ArdourEndToEnd, AWrappedVST3PluginInArdourIsControlledFromTheController)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    fs::path module;
    ASSERT_NO_FATAL_FAILURE(WrapFoo(module));
    RunSession(Foo(module));
}

// Installed into a prefix of its own, the server and Ardour started as from a desktop (no
// QUORVEL_ROOT): the setup in the installed root wraps the plug-in, and the wrapper in the
// user's folder finds the running installed system.
TEST_F(ArdourEndToEnd, TheInstalledSystemCarriesAWrappedPluginFromArdourWithNoVariableSet)
{
    ASSERT_EQ(system.Install(), "");
    ASSERT_NO_FATAL_FAILURE(Start());
    fs::path module;
    ASSERT_NO_FATAL_FAILURE(WrapFoo(module));
    std::string after;
    ASSERT_NO_FATAL_FAILURE(Load(Foo(module), system.Scratch() + "/session", after));
    Quit();
}

namespace {

// Ardour's settings file as Ardour 7 writes it for a user who has used it: its built-in VST 2
// folders among its other options.
const std::string kArdourSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
    "    <Option name=\"auto-connect-standard-busses\" value=\"1\"/>\n"
    "    <Option name=\"plugin-path-vst\" value=\"@default@\"/>\n"
    "    <Option name=\"plugin-path-lxvst\" value=\"/usr/local/lib64/lxvst:/usr/local/lib/lxvst:/usr/lib64/lxvst:"
    "/usr/lib/lxvst:/usr/local/lib64/linux_vst:/usr/local/lib/linux_vst:/usr/lib64/linux_vst:/usr/lib/linux_vst:"
    "/usr/lib/vst:/usr/local/lib/vst\"/>\n"
    "    <Option name=\"plugin-path-vst3\" value=\"\"/>\n"
    "    <Option name=\"use-lxvst\" value=\"1\"/>\n"
    "  </Config>\n  <Metadata/>\n  <ControlProtocols/>\n</Ardour>\n";

// A desktop entry in the user's applications folder.
void AddDesktopEntry(const std::string& id, const std::string& name, const std::string& program)
{
    const fs::path folder = Platform::ApplicationFolders().front();
    fs::create_directories(folder);
    std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << name
                                              << "\nExec=" << program << " %f\n";
}

// The lines Ardour answers to list(text), sorted.
std::vector<std::string> Listed(Program& ardour, const std::string& text)
{
    const std::size_t from = ardour.Output().size();
    ardour.WriteLine("list(\"" + text + "\")");
    ardour.ReadUntil("listed", 60);
    std::vector<std::string> lines;
    std::istringstream in(ardour.Output().substr(from));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("plugin ", 0) == 0)
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// The setup as a user meets it, with Debian's Ardour and a REAPER found by their desktop
// entries: the software page's setup of Ardour wraps the VST 2 and the VST3 plug-in, and,
// with the user's word, puts the folder of the VST 2 wrapper into Ardour's own settings;
// Ardour, with no variable set, then lists the real and the wrapped plug-ins under names
// that tell them apart, and a session saved with the wrapper reopens with it; the
// uninstall gives Ardour's settings file back byte for byte.
TEST_F(ArdourEndToEnd, TheSetupSheetMakesArdourFindTheWrappersAndTheUninstallGivesItsSettingsBack)
{
    if (!fs::exists(kDragonfly))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    unsetenv("LXVST_PATH");
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    system.ActAsSetup();
    const fs::path home = system.Home();
    fs::create_directories(home / ".vst");
    fs::copy_file(kDragonfly, home / ".vst/DragonflyRoomReverb-vst.so");
    fs::create_directories(home / ".vst3");
    fs::copy(fs::path(TEST_MODULE).lexically_normal(), home / ".vst3/Foo.vst3", fs::copy_options::recursive);
    const fs::path reaper = fs::path(system.Scratch()) / "reaper";
    std::ofstream(reaper) << "#!/bin/sh\nexit 0\n";
    fs::permissions(reaper, fs::perms::owner_all);
    AddDesktopEntry("ardour", "Ardour7", "/usr/bin/ardour");
    AddDesktopEntry("cockos-reaper", "REAPER", reaper.string());
    const fs::path settings = home / ".config/ardour7/config";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << kArdourSettings;
    const Testing::WidgetMap map(system.WidgetMapPath());
    controller = system.StartController();
    ASSERT_TRUE(system.StartServerWithWidgetMap(*controller, server));
    ASSERT_NE(x.WaitForWindow("Quorvel Preferences", 30000), 0ul) << system.ServerLog();

    // Both DAWs listed, each with its guide; Ardour's setup started from its row.
    ASSERT_TRUE(map.Click(x, "tab:Software")) << map.Text();
    const auto pick = [&](const std::string& daw) {
        int row = -1;
        return map.WaitUntil([&] { return (row = map.RowOf("mTableView", "Software", daw)) >= 0; }) &&
               map.Click(x, "mTableView/" + std::to_string(row) + "/Software") &&
               map.WaitUntil([&] { return map.Find("mSetupButton") && map.Find("mSetupButton")->enabled; });
    };
    ASSERT_TRUE(pick("REAPER")) << map.Text() << system.ServerLog();
    ASSERT_TRUE(pick("Ardour7")) << map.Text();
    ASSERT_TRUE(map.Click(x, "mSetupButton"));
    ASSERT_TRUE(map.WaitUntil([&] { return x.IsShown("Quorvel Setup"); }));
    ASSERT_TRUE(map.Click(x, "continueButton"));  // "Enable plug-ins"
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("alert:Add").has_value(); }, 60000)) << map.Text() << system.ServerLog();
    EXPECT_EQ(Testing::ReadFile(settings.string()), kArdourSettings) << "nothing changed before the user's word";
    ASSERT_TRUE(map.AnswerAlert(x, "Add")) << map.Text();
    EXPECT_TRUE(map.WaitUntil([&] {
        return Testing::ReadFile(settings.string()).find(":" + (home / ".vst").string() + "\"") != std::string::npos;
    })) << Testing::ReadFile(settings.string());
    // On through the guide's two pages, the restart reminder and the diagnostic to the end.
    for (int page = 0; page < 5; ++page)
        ASSERT_TRUE(map.Click(x, "continueButton")) << page << system.ServerLog();
    EXPECT_TRUE(map.WaitUntil([&] { return !x.IsShown("Quorvel Setup"); })) << system.ServerLog();

    // Ardour's discovery of the new plug-ins: its scanners index the files in its folders.
    const fs::path vstWrapper = home / ".vst/DragonflyRoomReverb-vst (Quorvel).so";
    const fs::path vst3Wrapper = home / ".vst3/ Foo (Quorvel).vst3";
    ASSERT_TRUE(fs::exists(vstWrapper) && fs::exists(vst3Wrapper)) << system.ServerLog();
    DateBack(vstWrapper);
    DateBack(vst3Wrapper);
    for (const auto& [scanner, module] : {std::pair{kVst2Scanner, home / ".vst/DragonflyRoomReverb-vst.so"},
                                          std::pair{kVst2Scanner, vstWrapper}, std::pair{kVst3Scanner, home / ".vst3/Foo.vst3"},
                                          std::pair{kVst3Scanner, vst3Wrapper}})
        ASSERT_EQ(Scan(system, scanner, module.string()), "");

    ardour = system.StartProgram(kArdour, {ARDOUR_SESSION_SCRIPT});
    ASSERT_NE(ardour->ReadUntil("ready", 60), "") << ardour->Output();
    const std::string session = system.Scratch() + "/session";
    ardour->WriteLine("create(\"" + session + "\", \"session\", \"890504286\", \"LXVST\")");
    ASSERT_EQ(Answer(*ardour, "created"), "890504286 " + vstWrapper.string()) << ardour->Output();
    EXPECT_EQ(Listed(*ardour, "Dragonfly Room"),
              (std::vector<std::string>{"plugin LXVST 1684435506 Dragonfly Room Reverb",
                                        "plugin LXVST 890504286 Dragonfly Room Reverb (Quorvel)"}));
    // The module's class "Foo", real and wrapped (its other classes have other names).
    std::vector<std::string> foo = Listed(*ardour, "Foo");
    foo.erase(std::remove_if(foo.begin(), foo.end(),
                             [](const std::string& line) { return line.find(" Foo Tune") != std::string::npos; }),
              foo.end());
    EXPECT_EQ(foo, (std::vector<std::string>{"plugin VST3 " + WrappedFooId() + " Foo (Quorvel)",
                                             "plugin VST3 466F6F5465737450726F636573736F72 Foo"}));
    ardour->WriteLine("reopen(\"" + session + "\", \"session\")");
    EXPECT_EQ(Answer(*ardour, "reopened", 60), "890504286 " + vstWrapper.string()) << ardour->Output();
    Quit();

    // The uninstall, asked first, ends the server and gives Ardour's settings back.
    ASSERT_TRUE(map.Click(x, "menu:Quorvel")) << map.Text();
    ASSERT_TRUE(map.Click(x, "menu:Uninstall...")) << map.Text();
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("alert:Uninstall").has_value(); })) << map.Text();
    EXPECT_NE(system.ServerLog().find("the folders the setup added to your DAWs' settings"), std::string::npos);
    EXPECT_NE(system.ServerLog().find("Sessions saved with wrapped plug-ins lose them"), std::string::npos);
    ASSERT_TRUE(map.AnswerAlert(x, "Uninstall")) << map.Text();
    EXPECT_EQ(server->WaitForExit(60), 0) << system.ServerLog();
    server.reset();
    EXPECT_EQ(Testing::ReadFile(settings.string()), kArdourSettings);
    EXPECT_FALSE(fs::exists(settings.string() + ".before-quorvel"));
    EXPECT_FALSE(fs::exists(vstWrapper) || fs::exists(vst3Wrapper));
    EXPECT_TRUE(controller->Quit());
}

// Debian's dragonfly room reverb in the user's ".vst" folder, wrapped by the VST 2
// plug-in manager.
TEST_F(ArdourEndToEnd, AWrappedVST2PluginInArdourIsControlledFromTheController)
{
    if (!fs::exists(kDragonfly))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path vst = fs::path(system.Home()) / ".vst";
    fs::create_directories(vst);
    fs::copy_file(kDragonfly, vst / "DragonflyRoomReverb-vst.so");
    {
        std::unique_ptr<IPluginManager> manager(CreateVSTPluginManager());
        ASSERT_TRUE(Enable(*manager, "DragonflyRoomReverb-vst"));
    }
    const fs::path wrapper = vst / "DragonflyRoomReverb-vst (Quorvel).so";
    ASSERT_TRUE(fs::exists(wrapper));
    DateBack(wrapper);
    ASSERT_EQ(Scan(system, kVst2Scanner, wrapper.string()), "");
    // Ardour's VST 2 path does not hold the user's ".vst" folder unless the user adds it.
    setenv("LXVST_PATH", vst.c_str(), 1);
    // The encoder moves "Early Level"; Ardour sets "Size" (8 to 32 m) to 0.9 of its range.
    RunSession({"LXVST", "890504286", wrapper.string(), "Dragon", "DryLevel", 1, "encoder 2 5", 4, "0.9", "29.60"});
}
