// The Audio Unit wrapper hosted with each part in a process of its own on a private JACK
// server: the simulated controller, the real server, and the Audio Unit test host opening
// the wrapper component that stands for the test unit. A mapping learned on the
// controller comes back with the host's class info in a fresh instance restored before
// it is initialised.
#include "AudioUnitHost.h"
#include "AudioUnits/AUSlotTable.h"
#include "EndToEndSystem.h"
#include "testing/TempFolder.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace EndToEnd;

namespace {

namespace fs = std::filesystem;

const std::string kStagedWrapper =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/AUQuorvelClient.bundle";

// The test unit and the wrapper component with one slot naming it, as the plug-in manager
// leaves them: the shipped component, slot 0 used.
void InstallComponents(const System& system)
{
    const std::string folder = system.Home() + "/Library/Audio/Plug-Ins/Components";
    AudioUnitHosting::WriteComponentBundle(
        folder, "AuTestUnit", AU_TEST_UNIT,
        {{{AUCode("aufx"), AUCode("dely"), AUCode("Acme"), 0, 0}, "Acme: Delay", "AuTestUnitEntry"}});
    const fs::path wrapper = folder + "/AUQuorvelClient.component";
    fs::copy(kStagedWrapper, wrapper, fs::copy_options::recursive);
    std::fstream table(wrapper / "Contents/Resources/AUQuorvelClient.rsrc", std::ios::in | std::ios::out | std::ios::binary);
    table.seekp(std::streamoff(AUSlotTable::NameOffset(0)));
    table.write("Acme: Delay (Quorvel)\0Acmedely", 30);
    table.seekp(std::streamoff(AUSlotTable::TypeOffset(0)));
    table.write("aufxQC01", 8);
    ASSERT_TRUE(table.good());
}

std::unique_ptr<Program> StartHost(System& system)
{
    auto host = system.StartProgram(AU_HOST_PROGRAM, {"aufx", "QC01", "HLDa"});
    EXPECT_NE(host->ReadUntil("opened"), "") << host->Output();
    return host;
}

// Picks the only FX client in the controller's browser: its cell's encoder focuses it.
bool PickInBrowser(Controller& controller)
{
    controller.Send("press fx");
    controller.Send("release fx");
    if (!controller.WaitForText("left", 0, "Delay"))
        return false;
    controller.Send("encoder 1 1");
    return controller.WaitForText("left", 0, "Gain");
}

} // namespace

TEST(AudioUnitEndToEnd, AMappingComesBackWithTheClassInfoRestoredBeforeInitialize)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    InstallComponents(system);
    const std::string project = system.Scratch() + "/project.classinfo";

    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    std::unique_ptr<Program> host = StartHost(system);
    host->WriteLine("init");
    ASSERT_EQ(host->ReadUntil("initialized"), "initialized 0") << host->Output();
    ASSERT_TRUE(PickInBrowser(*controller)) << controller->Text("left", 0);

    // Learn puts the unit's Mix on the first slider; the host saves its project.
    ASSERT_TRUE(controller->LearnOnFirstSlider());
    host->WriteLine("param 7 0.30");
    ASSERT_TRUE(controller->WaitForText("right", 1, "Off")) << "learn once ends with the assignment";
    controller->Send("select 85");
    ASSERT_TRUE(controller->WaitForText("right", 0, "Mix")) << controller->Text("right", 0);
    host->WriteLine("save " + project);
    ASSERT_EQ(host->ReadUntil("saved"), "saved 0");
    const fs::path instances =
        fs::path(Testing::UserSupportFolder(system.Home())) / "Mappings/Instances";
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return fs::exists(instances) && !fs::is_empty(instances); }))
        << system.ServerLog();
    EXPECT_TRUE(Quit(*host));
    EXPECT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    // A fresh instance restores the project before it is initialised: the mapping returns.
    host = StartHost(system);
    host->WriteLine("restore " + project);
    ASSERT_EQ(host->ReadUntil("restored"), "restored 0");
    host->WriteLine("init");
    ASSERT_EQ(host->ReadUntil("initialized"), "initialized 0") << host->Output();
    ASSERT_TRUE(PickInBrowser(*controller)) << controller->Text("left", 0);
    controller->Send("select 85");
    EXPECT_TRUE(controller->WaitForText("right", 0, "Mix")) << controller->Text("right", 0);

    EXPECT_TRUE(Quit(*host));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}
