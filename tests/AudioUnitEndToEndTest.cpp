// The Audio Unit wrapper hosted with each part in a process of its own on a private JACK
// server: the simulated controller, the real server, and the Audio Unit test host opening
// the wrapper component that stands for the test unit. A mapping learned on the
// controller comes back with the host's class info in a fresh instance restored before
// it is initialised, and the first turn of a knob moves the unit's own value by one step
// whenever the unit was focused.
#include "AudioUnitHost.h"
#include "AudioUnits/AUSlotTable.h"
#include "TestUnitControl.h"
#include "EndToEndSystem.h"
#include "testing/TempFolder.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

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

// The number after "<prefix> " of the host's next such line.
float Number(Program& host, const std::string& prefix)
{
    const std::string line = host.ReadUntil(prefix);
    return line.size() > prefix.size() ? std::stof(line.substr(prefix.size() + 1)) : -100.0f;
}

// The unit's Gain after one knob turn reached it.
float TurnGain(Controller& controller, Program& host)
{
    const std::string gain = std::to_string(TestUnit::kGain);
    controller.Send("encoder 1 1");
    return Number(host, "changed " + gain);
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

// The first turn of a knob moves the unit's own Gain (set by the host before Initialize,
// as a project's values are) by one step, as the next turn does, whatever the order of
// focus and initialisation.
TEST(AudioUnitEndToEnd, TheFirstTurnOfAKnobMovesTheUnitsOwnValueByOneStep)
{
    struct Case {
        const char* what;
        bool editorFirst;  // the editor (the wrapper's focus request) comes before Initialize
        bool beside;       // another instance was focused before
        bool serverBusy;   // the server answers only after Initialize returned
    };
    const Case cases[] = {
        {"the editor opened before Initialize: focus asked before the server knew the parameters", true, false,
         false},
        {"the editor opened after Initialize, beside an instance focused before", false, true, false},
        {"the server busy while the unit was initialised and its editor opened", false, false, true},
    };
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    InstallComponents(system);
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    const std::string gain = std::to_string(TestUnit::kGain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Program> before;
        if (c.beside) {
            before = StartHost(system);
            before->WriteLine("init");
            ASSERT_EQ(before->ReadUntil("initialized"), "initialized 0") << before->Output();
            ASSERT_TRUE(controller->WaitForText("left", 0, "Gain")) << controller->Text("left", 0);
        }
        std::optional<Stopped> busy;
        if (c.serverBusy)
            busy.emplace(server->Pid());
        std::unique_ptr<Program> host = StartHost(system);
        // 7.2 dB: 0.80 of the range from -12 to 12.
        host->WriteLine("param " + gain + " 7.2");
        host->WriteLine("listen " + gain);
        const auto openEditor = [&] {
            host->WriteLine("editor");
            return host->ReadUntil("editor") == "editor 1";
        };
        if (c.editorFirst) {
            ASSERT_TRUE(openEditor()) << host->Output();
        }
        host->WriteLine("init");
        ASSERT_EQ(host->ReadUntil("initialized"), "initialized 0") << host->Output();
        if (!c.editorFirst) {
            ASSERT_TRUE(openEditor()) << host->Output();
        }
        busy.reset();
        // Focused, the unit's map shows its Gain with the host's value.
        ASSERT_TRUE(controller->WaitForText("left", 1, "7 dB")) << controller->Text("left", 1) << system.ServerLog();

        host->WriteLine("get " + gain);
        const float real = Number(*host, "value " + gain);
        const float first = TurnGain(*controller, *host);
        const float second = TurnGain(*controller, *host);
        EXPECT_FLOAT_EQ(real, 7.2f);
        EXPECT_GT(first, real);
        EXPECT_NEAR(first - real, second - first, 0.05f) << real << " -> " << first << " -> " << second;

        EXPECT_TRUE(Quit(*host));
        if (before) {
            EXPECT_TRUE(Quit(*before));
        }
        EXPECT_TRUE(controller->WaitForText("left", 1, "No clients connected"));
    }
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}
