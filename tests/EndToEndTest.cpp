// The whole system at work, each part in a process of its own on a private JACK server:
// the simulated controller, the real server and the test client program. The
// controller goes online with the home screen, the focused client's names appear, knobs
// move parameters (pots with pick-up), the client's changes reach the displays, learn
// assigns a control, the controller is unplugged and plugged in again, and everything
// shuts down cleanly.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name",        "Synth",
                                       "--param-names", "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release,Pan,"
                                                        "Width,Tone,Level"};

// The value of a "set <index> <value>" line.
float SetValue(const std::string& line)
{
    std::istringstream words(line);
    std::string set;
    int index = 0;
    float value = -1.0f;
    words >> set >> index >> value;
    return value;
}

} // namespace

TEST(EndToEnd, AControllerTheServerAndAClientWorkTogether)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";

    // The controller is there first; the server finds it at its first scan.
    std::unique_ptr<Controller> controller = system.StartController({"--timestamps"});
    std::unique_ptr<Program> client;
    const FailureReport report{system, controller, client};
    ASSERT_NE(controller->WaitForLine("ready"), "");
    std::unique_ptr<Program> server = system.StartServer();
    ASSERT_NE(controller->WaitForLine("online 1"), "") << system.ServerLog();
    ASSERT_TRUE(controller->WaitForText("right", 0, "|   User     FX      Inst.    Mixer  |")) << "the home screen";
    ASSERT_TRUE(controller->WaitForText("left", 0, "Quorvel"));
    EXPECT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    // The client asks for focus: its name, then the names of the encoders' parameters.
    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Synth")) << "the name line";
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);
    EXPECT_NE(controller->Text("left", 0).find("Drive"), std::string::npos);

    // An encoder moves its parameter.
    controller->Send("encoder 1 3");
    const std::string turned = client->ReadUntil("set 0");
    ASSERT_NE(turned, "") << client->Output();
    EXPECT_GT(SetValue(turned), 0.0f);
    // The encoder's row stays the candidate for the display for 200 ms after a move, and
    // its simulated touch ends a second after it: from then on a row select sticks.
    ASSERT_NE(client->ReadUntil("touch 0 0"), "") << client->Output();

    // A change in the client reaches the display.
    client->WriteLine("param 1 0.75");
    EXPECT_TRUE(controller->WaitForText("left", 1, "0.75")) << controller->Text("left", 1);

    // Pots take up the parameter only once they reach its value.
    controller->Send("select 83");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Pan")) << "the pots on the left display";
    client->WriteLine("param 8 0.50");
    ASSERT_TRUE(controller->WaitForText("left", 1, "0.50"));
    controller->Send("pot 1 20");
    controller->Send("pot 1 40");
    controller->Send("pot 1 90");
    const std::string caught = client->ReadUntil("set 8");
    ASSERT_NE(caught, "") << client->Output();
    EXPECT_NEAR(SetValue(caught), 90.0f / 127.0f, 0.01f) << "nothing was sent below the parameter's value";

    // Learn on the menu row: a slider without a parameter takes the next one the client moves.
    controller->Send("select 87");
    ASSERT_TRUE(controller->WaitForText("right", 0, "Learn"));
    controller->Send("press learn");
    ASSERT_TRUE(controller->WaitForText("right", 1, "  On")) << controller->Text("right", 1);
    controller->Send("slider 1 64");
    ASSERT_NE(controller->WaitForLine("ok slider"), "");
    client->WriteLine("param 5 0.30");
    EXPECT_TRUE(controller->WaitForText("right", 1, "Off")) << "learn once ends with the assignment";
    controller->Send("select 85");
    EXPECT_TRUE(controller->WaitForText("right", 0, "Decay")) << controller->Text("right", 0);

    // Unplugged: the server lets go of the unit's ports; plugged in again: found anew.
    ASSERT_GT(system.ServerPorts(), 0);
    controller->Send("quit");
    EXPECT_EQ(controller->Process().WaitForExit(), 0);
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return system.ServerPorts() == 0; })) << "the device was removed";
    controller = system.StartController({"--timestamps"});
    ASSERT_NE(controller->WaitForLine("online 1"), "") << "found again\n" << system.ServerLog();
    EXPECT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << "controlling the client again";

    // Shut-down: the client leaves, the server closes the controller's screen and ends.
    client->WriteLine("quit");
    EXPECT_EQ(client->ReadUntil("bye"), "bye");
    EXPECT_EQ(client->WaitForExit(), 0);
    kill(server->Pid(), SIGTERM);
    EXPECT_TRUE(controller->WaitForText("left", 0, "Quorvel Server closed"));
    EXPECT_NE(controller->WaitForLine("online 0"), "");
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
    controller->Send("quit");
    EXPECT_EQ(controller->Process().WaitForExit(), 0);
}

TEST(EndToEnd, AServerStartedAfterOneWasKilledServesAClientAtOnce)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> client;
    const FailureReport report{system, controller, client};
    ASSERT_NE(controller->WaitForLine("ready"), "");
    std::unique_ptr<Program> killed = system.StartServer();
    ASSERT_NE(controller->WaitForLine("online 1"), "") << system.ServerLog();
    // A host's plug-in, connected and busy, outlives the server.
    std::unique_ptr<Program> orphan = system.StartClient(kClient);
    ASSERT_EQ(orphan->ReadUntil("initialize"), "initialize 1") << orphan->Output();
    orphan->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);
    kill(killed->Pid(), SIGKILL);
    EXPECT_NE(killed->WaitForExit(), 0);

    // What the dead server left (its registry, its MIDI client program, its JACK client)
    // must not hold the next one up.
    std::unique_ptr<Program> server = system.StartServer();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    ASSERT_NE(controller->WaitForLine("online 1"), "") << system.ServerLog();
    client->WriteLine("focus");
    // The unit still shows what the killed server drew: only a line that came after the
    // new server went online tells that the new one knows the client's values.
    ASSERT_NE(controller->WaitForLine("display left 0", "Cutoff"), "") << controller->Text("left", 0);
    controller->Send("encoder 1 3");
    const std::string turned = client->ReadUntil("set 0");
    ASSERT_NE(turned, "") << client->Output();
    EXPECT_GT(SetValue(turned), 0.0f);

    client->WriteLine("quit");
    EXPECT_EQ(client->WaitForExit(), 0);
    kill(server->Pid(), SIGTERM);
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
    controller->Send("quit");
    EXPECT_EQ(controller->Process().WaitForExit(), 0);
}
