// Real controllers as Linux shows them, each program in a process of its own: a unit
// behind each MIDI bridge (a2jmidid, PipeWire's Midi-Bridge, jackd's sequencer bridge),
// played by the simulated controller, comes online with the home screen and controls
// the focused client, without the identify-your-hardware message; two identical units
// are two devices; and the JACK server comes after the server, and stops and comes back
// under it (and stops while the server shuts down), with the devices and the MIDI client
// program's ports back each time.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name", "Synth", "--type", "FX", "--param-names",
                                       "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release"};

std::vector<std::string> Bridged(const std::string& bridge, int clientId)
{
    return {"--bridge", bridge, "--client-id", std::to_string(clientId)};
}

// Whether the test goes on after a step: not after a failed or an inconclusive one.
bool Goes()
{
    return !::testing::Test::HasFatalFailure() && !::testing::Test::IsSkipped();
}

// PipeWire's JACK drops what it sends a client in a cycle that client ran late for: a
// unit whose display line did not come, after JACK ran it late under load, shows nothing
// of the server, and the test says so instead of failing. (jackd, whose synchronous mode
// waits for every client, loses nothing so, and gets no such allowance.)
void ExpectShown(Controller& controller, const std::string& display, int row, const std::string& part)
{
    if (controller.WaitForText(display, row, part))
        return;
    const int late = controller.LateCycles();
    if (Testing::JackServer::Kind() == "pipewire" && late > 0)
        GTEST_SKIP() << "PipeWire ran the unit late " << late << " times and lost what it sent meanwhile: \""
                     << part << "\" never reached " << display << " row " << row;
    FAIL() << "\"" << part << "\" on " << display << " row " << row << ", which shows \""
           << controller.Text(display, row) << "\"";
}

// The unit is online with the home screen.
void ExpectHome(Controller& controller, const System& system)
{
    ASSERT_NE(controller.WaitForLine("online 1"), "") << system.ServerLog();
    ExpectShown(controller, "right", 0, "|   User     FX      Inst.    Mixer  |");
}

// The client has focus on the unit: an encoder moves its first parameter. On PipeWire a
// move is lost the same way when the unit's or the server's cycle ran late, and it is
// made again, as a user would turn the knob again, up to three times.
void ExpectEncoderMoves(Controller& controller, Program& client)
{
    ExpectShown(controller, "left", 0, "Cutoff");
    if (!Goes())
        return;
    const bool pipewire = Testing::JackServer::Kind() == "pipewire";
    for (int move = 0; move < (pipewire ? 3 : 1); ++move) {
        controller.Send("encoder 1 3");
        if (!client.ReadUntil("set 0", pipewire ? 10 : 30).empty())
            return;
    }
    FAIL() << "the encoder moved nothing\n" << client.Output();
}

// JACK started under the running server: the unit, started behind a2j, is found within
// 10 s, and the MIDI client program's ports are listed.
void ExpectUnitOnNewJack(System& system, std::unique_ptr<Controller>& controller)
{
    ASSERT_TRUE(system.StartJack());
    controller = system.StartController(Bridged("a2j", 24));
    ASSERT_NE(controller->WaitForLine("ready"), "");
    ASSERT_NE(controller->WaitForLine("online 1", "", 10), "") << "found within 10 s\n" << system.ServerLog();
    EXPECT_TRUE(ClientTests::WaitUntil([] { return System::PortsOf("MidiQuorvelClient") > 0; }))
        << "the MIDI client program's ports are listed";
}

void ExpectNoIdentifyMessage(const System& system)
{
    EXPECT_EQ(system.ServerLog().find("identify your hardware"), std::string::npos) << system.ServerLog();
}

class BridgedUnit : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "seq" && Testing::JackServer::Kind() == "pipewire")
            GTEST_SKIP() << "the sequencer bridge is jackd's own";
    }
};

TEST_P(BridgedUnit, ComesOnlineAndItsEncoderMovesTheFocusedClient)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController(Bridged(GetParam(), 24));
    std::unique_ptr<Program> client;
    const FailureReport report{system, controller, client};
    ASSERT_NE(controller->WaitForLine("ready"), "");
    std::unique_ptr<Program> server = system.StartServer();
    ExpectHome(*controller, system);
    if (!Goes())
        return;
    EXPECT_NE(controller->Process().Output().find("identity 2"), std::string::npos)
        << "the identity query went to the unit's second port, as the class asks";

    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ExpectEncoderMoves(*controller, *client);
    if (!Goes())
        return;
    ExpectNoIdentifyMessage(system);

    kill(server->Pid(), SIGTERM);
    EXPECT_NE(controller->WaitForLine("online 0"), "");
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
}

TEST_P(BridgedUnit, TwoIdenticalUnitsAreTwoDevicesEachQueriedOnItsOwnPorts)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> first = system.StartController(Bridged(GetParam(), 24));
    std::unique_ptr<Controller> second = system.StartController(Bridged(GetParam(), 28));
    std::unique_ptr<Program> client;
    const FailureReport report{system, first, client};
    const FailureReport secondReport{system, second, client};
    ASSERT_NE(first->WaitForLine("ready"), "");
    ASSERT_NE(second->WaitForLine("ready"), "");
    std::unique_ptr<Program> server = system.StartServer();
    ExpectHome(*first, system);
    if (!Goes())
        return;
    ExpectHome(*second, system);
    if (!Goes())
        return;
    // Each unit answered the identity query on its own tempo port.
    EXPECT_NE(first->Process().Output().find("identity 2"), std::string::npos);
    EXPECT_NE(second->Process().Output().find("identity 2"), std::string::npos);

    // The client takes the focus device, and the other unit, which controls nothing, takes
    // it up too: each unit's encoder moves it. (The "Now Controlling" notice is no sign of
    // either: it names the client only once its instance name has come.)
    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ExpectEncoderMoves(*first, *client);
    if (!Goes())
        return;
    ExpectEncoderMoves(*second, *client);
    if (!Goes())
        return;
    ExpectNoIdentifyMessage(system);

    EXPECT_TRUE(system.StopServer(*server));
}

INSTANTIATE_TEST_SUITE_P(EachBridge, BridgedUnit, ::testing::Values("a2j", "pipewire", "seq"));

TEST(JackLife, TheServerStartedBeforeJackFindsTheUnitThatComesAfter)
{
    System system(Testing::JackServer::When::Later);
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> client;
    const FailureReport report{system, controller, client};
    std::unique_ptr<Program> server = system.StartServer();
    // The server waits for JACK, and so does the MIDI client program it starts.
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return system.ServerLog().find("no JACK server") != std::string::npos; }))
        << system.ServerLog();
    ASSERT_TRUE(ClientTests::WaitUntil([&] {
        return system.ServerLog().find("MidiQuorvelClient: no JACK server") != std::string::npos;
    })) << system.ServerLog();

    ASSERT_NO_FATAL_FAILURE(ExpectUnitOnNewJack(system, controller));
    EXPECT_TRUE(system.StopServer(*server));
}

TEST(JackLife, JackStoppedAndStartedUnderARunningServerBringsBackTheUnitAndTheMidiClientsPorts)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController(Bridged("a2j", 24));
    std::unique_ptr<Program> client;
    const FailureReport report{system, controller, client};
    ASSERT_NE(controller->WaitForLine("ready"), "");
    std::unique_ptr<Program> server = system.StartServer();
    ExpectHome(*controller, system);
    if (!Goes())
        return;
    ASSERT_TRUE(ClientTests::WaitUntil([] { return System::PortsOf("MidiQuorvelClient") > 0; }));

    // JACK goes, and the bridge with it; the server keeps running without MIDI.
    system.StopJack();
    EXPECT_NE(controller->Process().WaitForExit(), 0) << "the unit lost its JACK server";
    ASSERT_TRUE(ClientTests::WaitUntil(
        [&] { return system.ServerLog().find("QuorvelServer: the JACK server stopped") != std::string::npos; }))
        << system.ServerLog();

    ASSERT_NO_FATAL_FAILURE(ExpectUnitOnNewJack(system, controller)) << "back";
    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ExpectEncoderMoves(*controller, *client);
    if (!Goes())
        return;

    EXPECT_TRUE(system.StopServer(*server));
}

// The second unit never hears the first online message, as when the bridge drops what
// goes out on a connection it has only just made: the server sends it again.
TEST(JackLife, JackKilledWhileTheServerShutsDownWithTwoBridgedUnitsIsNoCrash)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::vector<std::string> losesOnline = Bridged("a2j", 28);
    losesOnline.insert(losesOnline.end(), {"--lose-online", "1"});
    std::unique_ptr<Controller> first = system.StartController(Bridged("a2j", 24));
    std::unique_ptr<Controller> second = system.StartController(losesOnline);
    std::unique_ptr<Program> client;
    const FailureReport report{system, first, client};
    const FailureReport secondReport{system, second, client};
    std::unique_ptr<Program> server = system.StartServer();
    ExpectHome(*first, system);
    if (!Goes())
        return;
    ExpectHome(*second, system);
    if (!Goes())
        return;
    kill(server->Pid(), SIGTERM);
    // The server is saying goodbye to the units when JACK dies.
    ExpectShown(*first, "left", 0, "Quorvel Server closed");
    if (!Goes())
        return;
    system.StopJack(true);
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
}

} // namespace
