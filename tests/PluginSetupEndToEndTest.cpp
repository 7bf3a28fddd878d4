// The setup wraps a user's VST 2 plug-in and a Linux host finds the wrapper: the test
// plug-in lies in the user's ".vst" folder of a temporary home, the VST 2 plug-in manager
// wraps it through the real helper tool, and the VST 2 test host loads the wrapper from
// that folder; the wrapped plug-in then reaches the real server as a client.
#include "EndToEndSystem.h"

#include "ChildProcess.h"
#include "common/Folders.h"
#include "shell/Auth.h"
#include "shell/ShellBridge.h"
#include "shell/VSTPluginManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace EndToEnd;

namespace fs = std::filesystem;

TEST(PluginSetupEndToEnd, AWrappedVST2PluginInTheUsersFolderReachesTheServer)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    // This process works as the setup in the same home and root as the programs.
    system.ActAsSetup();
    const std::string vst = system.AddUserPlugin(TEST_PLUGIN, "QuorvelTestSynth.so");

    {
        std::unique_ptr<IPluginManager> manager(CreateVSTPluginManager());
        manager->FindPlugins(true);
        int index = -1;
        for (int i = 0; i < manager->GetPlugCount(); ++i)
            if (manager->GetPlugName(i) == "QuorvelTestSynth")
                index = i;
        ASSERT_GE(index, 0);
        ASSERT_TRUE(manager->EnablePlugin(index));
        manager->Update();
        manager->FindPlugins(false);
        EXPECT_TRUE(manager->IsQuorvelled(index));
    }
    const std::string wrapper = vst + "/QuorvelTestSynth (Quorvel).so";
    ASSERT_TRUE(fs::exists(wrapper));

    // Started after the wrapping: the server's own start-up scan, run at any moment while
    // it starts, then finds the wrapper with its ini entry (before, it could find the
    // wrapper but not yet the entry, and take the wrapper away as one whose plug-in is gone).
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    EXPECT_TRUE(system.Vst2HostBecomesAClient(VST2_HOST_PROGRAM, wrapper));

    Auth::Uninstall();
    EXPECT_TRUE(system.StopServer(*server));
    controller->Send("quit");
    controller->Process().WaitForExit();
}
