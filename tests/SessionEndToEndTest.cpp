// The end of a musician's session, with the whole system in processes of its own on a
// desktop of the test's own (Xvfb): the terminal the server was started from hung up
// (SIGHUP), the X display gone (the user logged out), the session bus gone. Each runs the
// server's own shut-down, as Quit does: the preferences are saved, a control learned
// since the host last saved its project is in the project's map, and the controller shows
// the server's closing screen. The server runs without a session bus and takes its status
// item up when one comes. A second start hands over to the running server, whose
// preferences come up, and ends at once; the preferences offer Quit.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "ChildProcess.h"
#include "testing/TempFolder.h"
#include "testing/WidgetMap.h"
#include "testing/XServer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace EndToEnd;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kClient{"--name",        "Synth",
                                       "--param-names", "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release,Pan,"
                                                        "Width,Tone,Level"};
const std::string kProject = "{5E55102E-0000-4E0D-9A2B-000000000001}";

// The project's map wherever in the home the server keeps it; "" while there is none.
std::string InstanceMap(const System& system)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(system.Home()))
        if (entry.path().filename() == kProject + ".quorvel")
            return entry.path();
    return {};
}

// Whether the bus at the address has a name of that owner; false while no bus answers there.
bool BusHasName(const std::string& address, const std::string& name)
{
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

// A runtime folder of the test's own, as a desktop session gives every user one.
void UsePrivateRuntimeFolder(const System& system)
{
    const std::string runtime = system.Scratch() + "/runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// The first control of the map's first page of sliders, as its file has it.
std::string FirstSlider(const std::string& map)
{
    const std::size_t group = map.find("<Group name=\"Page 1 Sliders\">");
    const std::size_t param = map.find("<Param", group);
    if (group == std::string::npos || param == std::string::npos)
        return {};
    return map.substr(param, map.find('>', param) - param + 1);
}

enum class Ending { HangUp, DisplayGone, BusGone };

// Step: a session with a controller and a host's plug-in, a control learned after the
// host saved its project, then the session's end; the server's shut-down has run.
void EndTheSession(Ending ending)
{
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    // No bus runs at the session's address yet.
    const std::string bus = "unix:path=" + system.Scratch() + "/bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> client, server;
    const FailureReport report{system, controller, client};
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);

    // The host saves its project; then the user learns a control.
    client->WriteLine("save " + kProject);
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return !InstanceMap(system).empty(); })) << "the project's map is saved";
    const std::string saved = Testing::ReadFile(InstanceMap(system));
    ASSERT_TRUE(controller->LearnOnFirstSlider());
    client->WriteLine("param 5 0.30");
    ASSERT_TRUE(controller->WaitForText("right", 1, "Off")) << "learn once ends with the assignment";

    ASSERT_EQ(FirstSlider(saved), "<Param />") << saved;
    // Only the shut-down writes the preferences from here on.
    const std::string preferences = Testing::UserPreferencesFile(system.Home());
    ASSERT_TRUE(fs::remove(preferences));

    std::unique_ptr<Program> daemon;
    switch (ending) {
    case Ending::HangUp:
        kill(server->Pid(), SIGHUP);
        break;
    case Ending::DisplayGone:
        x.Kill();
        break;
    case Ending::BusGone: {
        // The bus comes: the server, which ran without one, shows its status item there.
        daemon = system.StartProgram("/usr/bin/dbus-daemon",
                                     {"--session", "--nofork", "--nopidfile", "--address=" + bus});
        const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(server->Pid()) + "-1";
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return BusHasName(bus, item); })) << "no status item on the bus";
        kill(daemon->Pid(), SIGKILL);
        break;
    }
    }
    EXPECT_EQ(server->WaitForExit(30), 0) << "the server ends in order";

    EXPECT_NE(Testing::ReadFile(preferences).find("\nFocusDevice=0\n"), std::string::npos)
        << "the preferences are saved, with the controller as the focus device";
    const std::string after = Testing::ReadFile(InstanceMap(system));
    EXPECT_NE(FirstSlider(after).find("name=\"Decay\""), std::string::npos)
        << "the learned control is in the project's map\n" << after;
    EXPECT_TRUE(controller->WaitForText("left", 0, "Quorvel Server closed")) << controller->Text("left", 0);
    EXPECT_NE(controller->WaitForLine("online 0"), "");
    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(controller->Quit());
}

} // namespace

TEST(SessionEndToEnd, TheTerminalHangingUpRunsTheServersShutDown)
{
    EndTheSession(Ending::HangUp);
}

TEST(SessionEndToEnd, TheDisplayGoingRunsTheServersShutDown)
{
    EndTheSession(Ending::DisplayGone);
}

// The server ran without a bus until then: it takes its status item up when one comes.
TEST(SessionEndToEnd, TheSessionBusGoingRunsTheServersShutDown)
{
    EndTheSession(Ending::BusGone);
}

TEST(SessionEndToEnd, ASecondStartBringsUpTheRunningServersPreferencesAndEnds)
{
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    System system(Testing::JackServer::When::Later);
    UsePrivateRuntimeFolder(system);
    // Not a new user: nothing opens the preferences by itself.
    fs::create_directories(fs::path(Testing::UserPreferencesFile(system.Home())).parent_path());
    std::ofstream(Testing::UserPreferencesFile(system.Home())) << "ShowNotifications=0\n";
    const Testing::WidgetMap map(system.WidgetMapPath());
    setenv("QUORVEL_WIDGET_MAP", system.WidgetMapPath().c_str(), 1);
    std::unique_ptr<Program> server = system.StartServer();
    unsetenv("QUORVEL_WIDGET_MAP");
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return ServicePort(system.ServerLog()) > 0; })) << system.ServerLog();
    ASSERT_FALSE(x.IsShown("Quorvel Preferences"));

    // The start from the desktop's menu, or "-setup" as the README gives it.
    const auto before = std::chrono::steady_clock::now();
    std::unique_ptr<Program> second = system.StartProgram(
        "/bin/sh", {"-c", "exec \"$@\" 2>&1", "sh",
                    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/MacOS/QuorvelServer",
                    "-setup"});
    EXPECT_EQ(second->WaitForExit(30), 0) << second->Output();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    std::printf("the second start ended after %.2f s\n", seconds);
    // At once: a start that waits for an answer never ends. The bound leaves room for
    // the sanitizer build's start and end on a loaded machine.
    EXPECT_LT(seconds, 15.0) << "it ends at once";
    EXPECT_EQ(second->Output().find("encountered a problem"), std::string::npos) << second->Output();
    const unsigned long window = x.WaitForWindow("Quorvel Preferences", 30000);
    ASSERT_NE(window, 0ul) << "the running server's preferences come up\n" << system.ServerLog();
    // Its windows draw with cairo alone: neither GL nor a renderer behind it is loaded.
    const std::string maps = Testing::ReadFile("/proc/" + std::to_string(server->Pid()) + "/maps");
    EXPECT_EQ(maps.find("/libGL"), std::string::npos) << "the server loaded GL";

    // Quit, from the preferences' own menu: the server ends in order.
    ASSERT_TRUE(map.Click(x, "menu:Quorvel")) << map.Text();
    ASSERT_TRUE(map.Click(x, "menu:Quit")) << map.Text();
    EXPECT_EQ(server->WaitForExit(30), 0) << system.ServerLog();
}
