// A real VST 2 plug-in wrapped and hosted, each part in a process of its own on a private
// JACK server: the simulated controller, the real server, and the VST 2 test host holding
// the wrapper copied beside one of Debian's dragonfly plug-ins. Once focused (by the server
// or in the controller's browser) it shows its own parameters, a knob moves the real plug-in's
// parameter and the host hears the automation, the host's changes reach the displays,
// and a mapping learned on the controller comes back with the host's chunk in a fresh
// instance restored before its first resume. And the same from the system as
// `cmake --install` lays it out, run with no variable set, whose manifest lists all it
// installed. And editors in windows of an X
// display of the test's own: a click into one focuses its plug-in.
#include "EndToEndSystem.h"
#include "testing/TempFolder.h"
#include "testing/XServer.h"

#include "ChildProcess.h"
#include "MappedRegistry.h"
#include "server/protocol/SharedRecord.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace EndToEnd;

namespace {

namespace fs = std::filesystem;

const std::string kReal = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
const std::string kPlate = "/usr/lib/lxvst/DragonflyPlateReverb-vst.so";
const std::string kStagedWrapper =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/VSTQuorvelClient.so";

// What the plug-in manager leaves behind: the wrapper copy and its ini entry.
std::string WrapPlugin(const System& system, const std::string& shipped = kStagedWrapper, const std::string& real = kReal)
{
    const std::string name = fs::path(real).stem().string() + " (Quorvel).so";
    const std::string wrapper = system.Scratch() + "/" + name;
    fs::copy_file(shipped, wrapper);
    const fs::path ini = fs::path(Testing::UserSupportFolder(system.Home())) / "QuorvelClients.ini";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::app) << "[" << name << "]\n" << real << "\n";
    return wrapper;
}

// The text after "<prefix> " of the line the host answered.
std::string Answer(Program& host, const std::string& prefix)
{
    const std::string line = host.ReadUntil(prefix);
    return line.size() > prefix.size() ? line.substr(prefix.size() + 1) : "";
}

// Focuses the plug-in, from the browser where the server did not.
bool Focus(Controller& controller)
{
    return controller.FocusFromBrowser("Dragon", "DryLevel");
}

// The value of an "automate <index> <value>" line.
float AutomatedValue(const std::string& line)
{
    std::istringstream words(line);
    std::string word;
    int index = -1;
    float value = -1.0f;
    words >> word >> index >> value;
    return value;
}

// The milliseconds of the host's "took <what> <ms>" line (--times); -1 without one.
long Took(Program& host, const std::string& what)
{
    const std::string ms = Answer(host, "took " + what);
    return ms.empty() ? -1 : std::stol(ms);
}

// The host program with its times, on the wrapper; "loaded" read, and how long the
// load took.
std::unique_ptr<Program> StartTimedHost(System& system, const std::string& wrapper, long& loadMs)
{
    std::unique_ptr<Program> host = system.StartProgram(VST2_HOST_PROGRAM, {"--times", wrapper});
    loadMs = Took(*host, "load");
    EXPECT_NE(host->ReadUntil("loaded"), "") << host->Output();
    return host;
}

// The registry's clients of one process, and whether each has announced its parameters.
std::vector<bool> ClientsOf(const ServerData* registry, pid_t process)
{
    std::vector<bool> announced;
    for (const ClientData& slot : registry->clients)
        if (AtomicLoad(slot.id) >= 0 && AtomicLoad(slot.processId) == process)
            announced.push_back(AtomicLoad(slot.numParameters) > 0);
    return announced;
}

// The host's value of the parameter after one knob turn reached the plug-in.
float Turn(Controller& controller, Program& host, const std::string& turn, int index)
{
    const std::string parameter = std::to_string(index);
    controller.Send(turn);
    EXPECT_NE(host.ReadUntil("automate " + parameter), "") << host.Output();
    host.WriteLine("get " + parameter);
    return std::stof("0" + Answer(host, "value " + parameter));
}

// Step: the wrapper made, the controller and the server running, on the unit's home screen.
::testing::AssertionResult StartWrapped(System& system, std::string& wrapper, std::unique_ptr<Controller>& controller,
                                        std::unique_ptr<Program>& server)
{
    if (!system.Ready())
        return ::testing::AssertionFailure() << "no private JACK server";
    wrapper = WrapPlugin(system);
    controller = system.StartController();
    return system.StartServerUntilHome(*controller, server);
}


} // namespace

TEST(Vst2EndToEnd, AWrappedPluginIsControlledFromTheController)
{
    if (!fs::exists(kReal))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    const std::string wrapper = WrapPlugin(system);
    const std::string project = system.Scratch() + "/project.chunk";

    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    // The host loads the wrapper; once resumed, the plug-in is a client of the server.
    std::unique_ptr<Program> host;
    ASSERT_TRUE(system.StartVst2Host(VST2_HOST_PROGRAM, wrapper, host));
    host->WriteLine("name 0");
    ASSERT_EQ(Answer(*host, "name 0"), "Dry Level");

    // Its own parameter names on the encoders' display.
    ASSERT_TRUE(Focus(*controller)) << controller->Text("left", 0);
    EXPECT_NE(controller->Text("left", 0).find("Size"), std::string::npos) << controller->Text("left", 0);
    EXPECT_NE(controller->Text("left", 0).find("Decay"), std::string::npos);

    // A knob turn moves the real plug-in's parameter, and the host hears it.
    host->WriteLine("get 1");
    const std::string before = Answer(*host, "value 1");
    controller->Send("encoder 2 5");
    const std::string automated = host->ReadUntil("automate 1");
    ASSERT_NE(automated, "") << host->Output();
    host->WriteLine("get 1");
    const std::string after = Answer(*host, "value 1");
    EXPECT_NE(after, before);
    EXPECT_NEAR(std::stof(after), AutomatedValue(automated), 1e-5);

    // The host's change reaches the display.
    host->WriteLine("param 4 0.9");
    host->WriteLine("display 4");
    const std::string shown = Answer(*host, "display 4");
    ASSERT_FALSE(shown.empty());
    char value[32];
    std::snprintf(value, sizeof value, "%.2f", std::stof(shown));  // as the server shows numbers
    EXPECT_TRUE(controller->WaitForText("left", 1, value)) << shown << " | " << controller->Text("left", 1);

    // Learn puts a parameter on the first slider; the host saves its project.
    ASSERT_TRUE(controller->LearnOnFirstSlider());
    host->WriteLine("param 2 0.30");
    ASSERT_TRUE(controller->WaitForText("right", 1, "Off")) << "learn once ends with the assignment";
    controller->Send("select 85");
    ASSERT_TRUE(controller->WaitForText("right", 0, "Early Send")) << "in place of the default";
    host->WriteLine("save " + project);
    ASSERT_NE(host->ReadUntil("saved"), "");
    // The server files the instance's map under the identifier in the chunk.
    const fs::path instances = fs::path(Testing::UserSupportFolder(system.Home())) / "Mappings/Instances";
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return fs::exists(instances) && !fs::is_empty(instances); }))
        << system.ServerLog();
    EXPECT_TRUE(Quit(*host));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));
    ASSERT_EQ(controller->Text("left", 0).find("DryLevel"), std::string::npos);

    // A fresh instance restores the project before its first resume: the mapping returns.
    host = system.StartProgram(VST2_HOST_PROGRAM, {wrapper});
    ASSERT_NE(host->ReadUntil("loaded"), "") << host->Output();
    host->WriteLine("open");
    host->WriteLine("restore " + project);
    ASSERT_NE(host->ReadUntil("restored"), "");
    host->WriteLine("resume");
    ASSERT_TRUE(Focus(*controller)) << controller->Text("left", 0);
    controller->Send("select 85");
    EXPECT_TRUE(controller->WaitForText("right", 0, "Early Send")) << controller->Text("right", 0);

    EXPECT_TRUE(Quit(*host));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}

// Installed into a prefix of its own and started as from a desktop (no QUORVEL_ROOT), the
// server finds its root from where it lies and records it in the user's runtime folder,
// where the wrapper, copied away from the system, finds it too.
TEST(Vst2EndToEnd, TheInstalledSystemCarriesAWrappedPluginWithNoVariableSet)
{
    if (!fs::exists(kReal))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    ASSERT_EQ(system.Install(), "");
    const std::string prefix = system.Prefix();
    const std::string root = system.SystemRoot() + "/Applications/QuorvelServer.app/Contents";
    for (const std::string& file :
         {prefix + "/bin/quorvel-server", root + "/MacOS/QuorvelServer", root + "/Resources/MidiQuorvelClient",
          root + "/Resources/QuorvelClient.bundle/Contents/MacOS/QuorvelClient", root + "/Resources/VSTQuorvelClient.so",
          root + "/Resources/VST3QuorvelClient.vst3/Contents/x86_64-linux/VST3QuorvelClient.so",
          root + "/Resources/daws.xml", prefix + "/share/icons/hicolor/scalable/apps/quorvel.svg",
          prefix + "/share/icons/hicolor/symbolic/apps/quorvel-status-symbolic.svg",
          prefix + "/lib/udev/rules.d/70-quorvel.rules"})
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_NE(Testing::ReadFile(prefix + "/share/applications/quorvel.desktop")
                  .find("Exec=\"" + root + "/MacOS/QuorvelServer\""),
              std::string::npos);
    const std::string wrapper = WrapPlugin(system, root + "/Resources/VSTQuorvelClient.so");

    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    std::unique_ptr<Program> host;
    ASSERT_TRUE(system.StartVst2Host(VST2_HOST_PROGRAM, wrapper, host));
    ASSERT_TRUE(Focus(*controller)) << controller->Text("left", 0) << system.ServerLog();
    host->WriteLine("get 1");
    const std::string before = Answer(*host, "value 1");
    controller->Send("encoder 2 5");
    ASSERT_NE(host->ReadUntil("automate 1"), "") << host->Output();
    host->WriteLine("get 1");
    EXPECT_NE(Answer(*host, "value 1"), before);

    EXPECT_TRUE(Quit(*host));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());

    // Removing every file the install's manifest lists leaves none in the prefix.
    std::istringstream manifest(Testing::ReadFile(std::string(QUORVEL_TEST_BUILD_DIR) + "/install_manifest.txt"));
    for (std::string file; std::getline(manifest, file);)
        if (file.rfind(prefix + "/", 0) == 0)
            fs::remove(file);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix))
        EXPECT_TRUE(entry.is_directory() && !entry.is_symlink()) << entry.path() << " is not in the manifest";
}

// Two wrapped plug-ins with their editors in windows of the X display, as Linux hosts
// give them: each editor that opens focuses its plug-in, and a click into the first
// editor's window (through the X server's test extension) focuses the first again.
TEST(Vst2EndToEnd, AClickIntoAnEditorWindowFocusesItsPlugin)
{
    if (!fs::exists(kReal) || !fs::exists(kPlate))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "no Xvfb";
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    const std::string room = WrapPlugin(system);
    const std::string plate = WrapPlugin(system, kStagedWrapper, kPlate);

    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    // Room's parameters include "Size", Plate's "Wet Level"; neither has the other's.
    struct Hosted {
        std::unique_ptr<Program> host;
        unsigned long window = 0;
    };
    auto openEditor = [&](const std::string& wrapper, int x, const std::string& title) {
        Hosted hosted;
        EXPECT_TRUE(system.StartVst2Host(VST2_HOST_PROGRAM, wrapper, hosted.host));
        hosted.host->WriteLine("editor x11 " + std::to_string(x) + " 100 " + title);
        hosted.window = std::stoul("0" + Answer(*hosted.host, "editor"));
        return hosted;
    };
    // Dragonfly's editor leaves two blocks that LeakSanitizer finds only after the host
    // unloaded the plug-in, where no suppression can name it: the hosts look for none.
    const char* had = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = had ? had : "";
    setenv("ASAN_OPTIONS", (asanOptions + ":detect_leaks=0").c_str(), 1);
    Hosted first = openEditor(room, 50, "Room editor");
    ASSERT_NE(first.window, 0u) << first.host->Output();
    ASSERT_TRUE(controller->WaitForText("left", 0, "Size")) << controller->Text("left", 0) << system.ServerLog();
    Hosted second = openEditor(plate, 550, "Plate editor");
    if (had)
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_NE(second.window, 0u) << second.host->Output();
    ASSERT_TRUE(controller->WaitForText("left", 0, "Wet")) << controller->Text("left", 0);

    // A click near the corner of the first editor's window, clear of the plug-in's knobs.
    ASSERT_TRUE(x.IsMapped(first.window));
    const Testing::XServer::Box box = x.Where(first.window);
    x.Click(box.x + 3, box.y + 3);
    EXPECT_TRUE(controller->WaitForText("left", 0, "Size")) << controller->Text("left", 0);

    for (Hosted* hosted : {&first, &second}) {
        hosted->host->WriteLine("editor close");
        EXPECT_TRUE(Quit(*hosted->host));
    }
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}

// A server that hangs (here stopped) holds no thread of a host for more than a moment:
// a plug-in loaded and resumed meanwhile, and one closed meanwhile in a host that goes on
// running, each return at once. Once the server runs again, the loaded one is its client
// and the closed one is gone.
TEST(Vst2EndToEnd, AServerThatHangsHoldsNoHostThreadAndCatchesUpWhenItRunsAgain)
{
    if (!fs::exists(kReal))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    System system;
    std::string wrapper;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> server;
    ASSERT_TRUE(StartWrapped(system, wrapper, controller, server));
    ServerData* registry = ClientTests::MapRegistry();
    ASSERT_NE(registry, nullptr);

    long loadWithServer = -1;
    std::unique_ptr<Program> closing = StartTimedHost(system, wrapper, loadWithServer);
    closing->WriteLine("open");
    closing->WriteLine("resume");
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return ClientsOf(registry, closing->Pid()) == std::vector<bool>{true}; }))
        << system.ServerLog();

    {
        Stopped stopped(server->Pid());
        // The host's own waits are its loading of the libraries and their start; the
        // wrapper's waits for the server come on top and stay far below a second. A load
        // is timed against one made earlier, which the sanitizer build on a loaded machine
        // may make seconds apart: its bound is wider, and still far below the seconds a
        // wait for a hung server takes.
        constexpr long kBoundMs = 1000;
        constexpr long kLoadBoundMs = 4000;
        long load = -1;
        std::unique_ptr<Program> loaded = StartTimedHost(system, wrapper, load);
        EXPECT_GE(load, 0);
        EXPECT_LT(load, loadWithServer + kLoadBoundMs);
        loaded->WriteLine("open");
        loaded->WriteLine("resume");
        const long resume = Took(*loaded, "resume");
        EXPECT_GE(resume, 0);
        EXPECT_LT(resume, kBoundMs);
        closing->WriteLine("close");
        const long close = Took(*closing, "close");
        EXPECT_GE(close, 0);
        EXPECT_LT(close, kBoundMs);
        std::cout << "load " << load << " ms (" << loadWithServer << " with the server), resume " << resume
                  << " ms, close " << close << " ms" << std::endl;
        stopped.Continue();

        EXPECT_TRUE(ClientTests::WaitUntil([&] {
            return ClientsOf(registry, closing->Pid()).empty() &&
                   ClientsOf(registry, loaded->Pid()) == std::vector<bool>{true};
        })) << ClientTests::ClientCount(registry) << " clients";
            EXPECT_TRUE(Focus(*controller)) << controller->Text("left", 0) << system.ServerLog();
            EXPECT_TRUE(Quit(*loaded));
    }
    EXPECT_TRUE(Quit(*closing));
    munmap(registry, sizeof(ServerData));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}

// The first turn of a knob moves the plug-in's own value by one step, as the next turn
// does, whether the server focused the plug-in as it arrived (the controller had no
// other client) or later, picked in the browser beside an instance focused before it.
TEST(Vst2EndToEnd, TheFirstTurnOfAKnobMovesThePluginsOwnValueByOneStep)
{
    if (!fs::exists(kReal))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    for (const bool atArrival : {true, false}) {
        SCOPED_TRACE(atArrival ? "focused as it arrived" : "focused in the browser after it was initialised");
        System system;
        std::string wrapper;
        std::unique_ptr<Controller> controller;
        std::unique_ptr<Program> server;
        ASSERT_TRUE(StartWrapped(system, wrapper, controller, server));

        std::unique_ptr<Program> before, host;
        if (!atArrival) {
            ASSERT_TRUE(system.StartVst2Host(VST2_HOST_PROGRAM, wrapper, before));
            ASSERT_TRUE(controller->WaitForText("left", 0, "DryLevel")) << controller->Text("left", 0);
        }
        ASSERT_TRUE(system.StartVst2Host(VST2_HOST_PROGRAM, wrapper, host));
        if (atArrival) {
            ASSERT_TRUE(controller->WaitForText("left", 0, "DryLevel")) << controller->Text("left", 0);
        } else {
            // The browser lists the instances in the order they came: the new one second.
            // It opens only once the server has the clients, so the group button is
            // pressed until it does.
            ServerData* registry = ClientTests::MapRegistry();
            ASSERT_NE(registry, nullptr);
            EXPECT_TRUE(ClientTests::WaitUntil([&] { return ClientsOf(registry, host->Pid()) == std::vector<bool>{true}; }));
            munmap(registry, sizeof(ServerData));
            bool browsing = false;
            for (int attempt = 0; attempt < 10 && !browsing; ++attempt) {
                controller->Send("press fx");
                controller->Send("release fx");
                browsing = controller->WaitForText("left", 0, "Dragon", 3);
            }
            ASSERT_TRUE(browsing) << controller->Text("left", 0) << system.ServerLog();
            controller->Send("encoder 2 1");
            ASSERT_TRUE(controller->WaitForText("left", 0, "DryLevel")) << controller->Text("left", 0);
        }
        host->WriteLine("get 0");
        const float real = std::stof("0" + Answer(*host, "value 0"));
        const float first = Turn(*controller, *host, "encoder 1 1", 0);
        const float second = Turn(*controller, *host, "encoder 1 1", 0);
        EXPECT_GT(first, real);
        EXPECT_NEAR(first - real, second - first, 1e-3) << real << " -> " << first << " -> " << second;

        EXPECT_TRUE(Quit(*host));
        if (before)
            EXPECT_TRUE(Quit(*before));
        EXPECT_TRUE(system.StopServer(*server));
        EXPECT_TRUE(controller->Quit());
    }
}
