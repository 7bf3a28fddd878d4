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

// The unit is online with the home screen.
void ExpectHome(Controller& controller, const System& system)
{
    ASSERT_NE(controller.WaitForLine("online 1"), "") << system.ServerLog();
    ASSERT_TRUE(controller.WaitForText("right", 0, "|   User     FX      Inst.    Mixer  |")) << "the home screen";
}

// The client has focus on the unit: an encoder moves its first parameter.
void ExpectEncoderMoves(Controller& controller, Program& client)
{
    ASSERT_TRUE(controller.WaitForText("left", 0, "Cutoff")) << controller.Text("left", 0);
    controller.Send("encoder 1 3");
    ASSERT_NE(client.ReadUntil("set 0"), "") << client.Output();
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
    EXPECT_NE(controller->Process().Output().find("identity 2"), std::string::npos)
        << "the identity query went to the unit's second port, as the class asks";

    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ExpectEncoderMoves(*controller, *client);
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
    ExpectHome(*second, system);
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
    ExpectEncoderMoves(*second, *client);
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
    ExpectHome(*second, system);
    kill(server->Pid(), SIGTERM);
    // The server is saying goodbye to the units when JACK dies.
    ASSERT_TRUE(first->WaitForText("left", 0, "Quorvel Server closed"));
    system.StopJack(true);
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
}

} // namespace
