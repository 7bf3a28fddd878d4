// The preferences window on a desktop with the whole system in processes of their own:
// an X server of the test's own (Xvfb), a private JACK server, the real server at a new
// user's first start, the simulated controller. The user, through XTest clicks, wraps a VST 2
// plug-in of the user's ".vst" folder from the plug-in table, and the VST 2 test host
// then loads the wrapper into the server; a click on the general page changes a setting
// in the preferences file.
#include "EndToEndSystem.h"

#include "MappedRegistry.h"
#include "server/protocol/ServerData.h"
#include "shell/Auth.h"
#include "testing/TempFolder.h"
#include "testing/WidgetMap.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <filesystem>

using namespace EndToEnd;

namespace fs = std::filesystem;

TEST(PreferencesEndToEnd, APluginWrappedFromThePluginTableReachesTheServerAndAClickChangesASetting)
{
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    // This process removes the helper tool at the end in the same home and root.
    system.ActAsSetup();
    const std::string vst = system.AddUserPlugin(TEST_PLUGIN, "QuorvelTestSynth.so");
    const Testing::WidgetMap map(system.WidgetMapPath());

    std::unique_ptr<Controller> controller = system.StartController();
    // A new user: the first start opens the setup wizard's page.
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerWithWidgetMap(*controller, server));
    ASSERT_NE(x.WaitForWindow("Quorvel Preferences", 30000), 0ul) << system.ServerLog();
    ServerData* registry = ClientTests::MapRegistry();
    ASSERT_NE(registry, nullptr);

    // The software page: the VST row of the format table shows the VST 2 plug-ins.
    ASSERT_TRUE(map.Click(x, "tab:Software")) << map.Text();
    int vstRow = -1;
    ASSERT_TRUE(map.WaitUntil([&] { return (vstRow = map.RowOf("mAdvTable", "Software", "VST")) >= 0; }))
        << map.Text();
    ASSERT_TRUE(map.Click(x, "mAdvTable/" + std::to_string(vstRow) + "/Software"));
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

    const int before = ClientTests::ClientCount(registry);
    std::unique_ptr<Program> host;
    ASSERT_TRUE(system.StartVst2Host(VST2_HOST_PROGRAM, wrapper, host));
    EXPECT_TRUE(map.WaitUntil([&] { return ClientTests::ClientCount(registry) == before + 1; })) << system.ServerLog();
    host->WriteLine("quit");
    host->WaitForExit();

    // The general page: soft takeover, on by default, switched off by a click.
    const std::string prefs = Testing::UserPreferencesFile(system.Home());
    ASSERT_TRUE(map.Click(x, "tab:General"));
    ASSERT_TRUE(map.Click(x, "pickup"));
    EXPECT_TRUE(map.WaitUntil([&] { return Testing::ReadFile(prefs).find("Pickup=0\n") != std::string::npos; }))
        << Testing::ReadFile(prefs);

    Auth::Uninstall();
    EXPECT_TRUE(system.StopServer(*server));
    munmap(registry, sizeof(ServerData));
    controller->Send("quit");
    controller->Process().WaitForExit();
}
