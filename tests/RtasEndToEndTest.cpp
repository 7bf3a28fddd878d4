// The RTAS wrapper hosted with each part in a process of its own on a private JACK
// server: the simulated controller, the real server, and the RTAS test host loading the
// wrapper bundle from Pro Tools' plug-in folder with the test plug-in moved aside, as the
// plug-in manager leaves them. The wrapper asks for focus as soon as an instance is made,
// and the first turn of a knob moves the plug-in's own value by one step.
#include "EndToEndSystem.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace EndToEnd;

namespace {

namespace fs = std::filesystem;

const std::string kStagedWrapper =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/RTASQuorvelClient.bundle";

// The plug-in's Gain control, and the value a document gave it.
constexpr int kGain = 2;
constexpr double kDocumentGain = 0.80;

// The wrapper under the test plug-in's name in Pro Tools' plug-in folder, the test plug-in
// moved aside; the wrapper's bundle.
std::string WrapPlugin(const System& system)
{
    const fs::path proTools = fs::path(system.Scratch()) / "Pro Tools";
    const fs::path wrapper = proTools / "Plug-Ins/Foo.dpm";
    fs::create_directories(wrapper.parent_path());
    fs::copy(kStagedWrapper, wrapper, fs::copy_options::recursive);
    const fs::path moved = proTools / "Plug-Ins (Unused)/Quorvel Plug-Ins/Foo.dpm/Contents/MacOS";
    fs::create_directories(moved);
    fs::copy_file(RTAS_TEST_PLUGIN, moved / "Foo");
    return wrapper.string();
}

// The number after "<prefix> " of the host's next such line.
double Number(Program& host, const std::string& prefix)
{
    const std::string line = host.ReadUntil(prefix);
    return line.size() > prefix.size() ? std::stod(line.substr(prefix.size() + 1)) : -1.0;
}

// The plug-in's Gain after one knob turn reached it.
double TurnGain(Controller& controller, Program& host)
{
    controller.Send("encoder 2 1");
    return Number(host, "changed " + std::to_string(kGain));
}

} // namespace

// The first turn of a knob moves the plug-in's own Gain by one step, as the next turn
// does, whatever the order of focus and initialisation: the wrapper initialises an
// instance and asks for its focus as soon as the host makes it.
TEST(RtasEndToEnd, TheFirstTurnOfAKnobMovesThePluginsOwnValueByOneStep)
{
    struct Case {
        const char* what;
        bool beside;      // a client was focused before: the wrapper's request takes the focus
        bool serverBusy;  // the server answers only after the instance was made
    };
    const Case cases[] = {
        {"the only client, focused as it arrives", false, false},
        {"beside a client focused before it", true, false},
        {"the server busy while the instance was made", false, true},
    };
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    const std::string wrapper = WrapPlugin(system);
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    const std::string gain = std::to_string(kGain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Program> before;
        if (c.beside) {
            before = system.StartClient({"--name", "Before", "--param-names", "Cutoff"});
            ASSERT_EQ(before->ReadUntil("initialize"), "initialize 1") << before->Output();
            before->WriteLine("focus");
            ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);
        }
        std::optional<Stopped> busy;
        if (c.serverBusy)
            busy.emplace(server->Pid());
        std::unique_ptr<Program> host =
            system.StartProgram(RTAS_HOST_PROGRAM, {"--set", gain, std::to_string(kDocumentGain), wrapper});
        ASSERT_EQ(host->ReadUntil("NewMachOPlugIn"), "NewMachOPlugIn: 0") << host->Output();
        ASSERT_NE(host->ReadUntil("ready"), "") << host->Output();
        busy.reset();
        ASSERT_TRUE(controller->WaitForText("left", 0, "Gain")) << controller->Text("left", 0) << system.ServerLog();

        host->WriteLine("get " + gain);
        const double real = Number(*host, "value " + gain);
        const double first = TurnGain(*controller, *host);
        const double second = TurnGain(*controller, *host);
        EXPECT_NEAR(real, kDocumentGain, 1e-6);
        EXPECT_GT(first, real);
        EXPECT_NEAR(first - real, second - first, 1e-3) << real << " -> " << first << " -> " << second;

        EXPECT_TRUE(Quit(*host));
        if (before) {
            EXPECT_TRUE(Quit(*before));
        }
        EXPECT_TRUE(controller->WaitForText("left", 1, "No clients connected"));
    }
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}
