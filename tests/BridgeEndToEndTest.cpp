// Real controllers as Linux shows them, each program in a process of its own: a unit of
// every model with a MIDI form behind each MIDI bridge (a2jmidid, PipeWire's Midi-Bridge in
// both its namings, jackd's sequencer bridge in both of its and its raw bridge), played by
// the simulated controller with its own port names or the kernel's, comes online without
// the identify-your-hardware message; two identical units are two devices, and each
// controls the focused client; and the JACK server comes after the server, and stops and
// comes back under it (and stops while the server shuts down), with the devices and the
// MIDI client program's ports back each time.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "ChildProcess.h"
#include "testing/ThreadReport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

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
    if (controller.MayHaveLost())
        GTEST_SKIP() << "PipeWire ran the unit late and lost what it sent meanwhile: \"" << part
                     << "\" never reached " << display << " row " << row;
    FAIL() << "\"" << part << "\" on " << display << " row " << row << ", which shows \""
           << controller.Text(display, row) << "\"";
}

// The unit is online with the home screen; a unit whose JACK client PipeWire dropped, or
// ran late, before it came online is inconclusive: the server's identity requests and the
// unit's replies are lost the same way as display lines.
void ExpectHome(Controller& controller, const System& system)
{
    if (controller.WaitForLine("online 1").empty()) {
        if (controller.DroppedByPipeWire())
            GTEST_SKIP() << "PipeWire dropped the unit's JACK client before it came online";
        if (controller.MayHaveLost())
            GTEST_SKIP() << "PipeWire ran the unit late and lost what it sent meanwhile: it never came online";
        FAIL() << "the unit never came online\n" << system.ServerLog() << System::JackGraph();
    }
    ExpectShown(controller, "right", 0, "|   User     FX      Inst.    Mixer  |");
}

// The client has focus on the unit: an encoder moves its first parameter. On PipeWire a
// move is lost the same way when the unit's or the server's cycle ran late, and it is
// made again, as a user would turn the knob again, up to three times.
void ExpectEncoderMoves(Controller& controller, Program& client)
{
    ExpectShown(controller, "left", 0, "Cutoff");
    if (Goes()) {
        ASSERT_TRUE(controller.TurnFirstEncoder(client));
    }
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

// A simulated unit of every model that has a MIDI form, and the line that shows the
// server took it.
struct Simulated {
    const char* unit;
    std::vector<std::string> args;
    const char* taken;
};

const std::vector<Simulated>& EveryModel()
{
    static const std::vector<Simulated> units{
        {"Trovex QJ", {"--model", "Trovex QJ"}, "online 1"},
        {"a second Trovex QJ", {"--model", "Trovex QJ"}, "online 1"},
        {"Trovex Vuno QJ", {"--model", "Trovex Vuno QJ"}, "online 1"},
        {"Trovex QJ Compact", {"--model", "Trovex QJ Compact"}, "online 1"},
        {"QJ MkII", {"--model", "QJ MkII"}, "online 1"},
        {"Vuno MkII", {"--model", "Vuno MkII"}, "online 1"},
        {"grid controller", {"--grid"}, "reset"},
        {"Solvane Keyboard, its own port name", {"--model", "Solvane Keyboard"}, "online 1"},
        {"Solvane Keyboard, the kernel's", {"--model", "Solvane Keyboard", "--kernel-names"}, "online 1"},
        {"Kestrum 25, the kernel's port names", {"--kestrum", "25", "--kernel-names"}, "sync 0 0"},
        {"Kestrum 49, its own port names", {"--kestrum", "49"}, "sync 0 0"},
        {"Kestrum 49, the kernel's", {"--kestrum", "49", "--kernel-names"}, "sync 0 0"},
        {"Kestrum 61, the kernel's", {"--kestrum", "61", "--kernel-names"}, "sync 0 0"},
        {"Kestrum in its bootloader", {"--kestrum", "49", "--bootloader", "--kernel-names"}, "version query"},
    };
    return units;
}

// The unit shows the line of its model that says the server took it. On PipeWire the
// first messages the server sends a unit are lost the same way when the unit ran late
// (a grid that shows the server's button colours without the reset that came before
// them): that is reported as inconclusive, and so is a unit whose JACK client PipeWire
// dropped.
void ExpectTaken(Controller& controller, const Simulated& unit, const std::string& naming)
{
    if (!controller.WaitForLine(unit.taken).empty())
        return;
    if (controller.DroppedByPipeWire())
        GTEST_SKIP() << "PipeWire dropped the JACK client of the " << unit.unit << " behind " << naming;
    if (controller.MayHaveLost())
        GTEST_SKIP() << "PipeWire ran the " << unit.unit << " late and lost what it sent meanwhile: \""
                     << unit.taken << "\" never reached it";
    ADD_FAILURE() << unit.unit << " behind " << naming << " never showed \"" << unit.taken << "\"";
}

// One bridge, in one naming of its releases, as it runs with its JACK server: PipeWire's
// Midi-Bridge with PipeWire's, jackd's own bridges with jackd; a2jmidid with either. Each
// naming is a run of its own: with the units of two namings at once, thirty clients busy
// at the same time, the server's first look at them took longer than a unit waits for it
// under load, and PipeWire 0.3.65's JACK dropped some of the clients (their JACK server
// went away).
struct Bridge {
    const char* name;
    std::string naming;  // the simulated controller's --bridge
    const char* server;  // the JACK server it runs on; "" for either
};

std::ostream& operator<<(std::ostream& out, const Bridge& bridge)
{
    return out << bridge.name;
}

// A unit of the run: a model behind one naming, in a program of its own.
struct Placed {
    const Simulated* unit;
    std::string naming;
    std::unique_ptr<Controller> controller;
};

// On a failure, what each unit but the first printed (FailureReport tells of the first).
class UnitsReport {
public:
    explicit UnitsReport(const std::vector<Placed>& units) : units(units) {}
    ~UnitsReport()
    {
        if (!::testing::Test::HasFailure())
            return;
        // A unit held in a JACK call answers nothing, and each question waits 10 s for it:
        // they stop in time for the report to come out within ctest's limit.
        const auto askUntil = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (std::size_t i = 1; i < units.size(); ++i) {
            if (!units[i].controller)
                continue;
            // What the unit printed while the test waited on others: asking it for its late
            // cycles reads all of that in first.
            if (units[i].controller->SaidReady() && std::chrono::steady_clock::now() < askUntil)
                units[i].controller->LateCycles();
            std::fprintf(stderr, "--- the %s behind %s printed\n%s", units[i].unit->unit, units[i].naming.c_str(),
                         units[i].controller->Process().Output().c_str());
        }
    }
    UnitsReport(const UnitsReport&) = delete;
    UnitsReport& operator=(const UnitsReport&) = delete;

private:
    const std::vector<Placed>& units;
};

// The Kestrum's encoder port is a device of its own, the only one that writes the
// keyboard's third display.
bool HasEncoderPort(const Simulated& unit)
{
    return unit.args[0] == "--kestrum" && std::find(unit.args.begin(), unit.args.end(), "--bootloader") == unit.args.end();
}

class BridgedUnits : public ::testing::TestWithParam<Bridge> {
protected:
    void SetUp() override
    {
        const std::string server = GetParam().server;
        if (!server.empty() && server != Testing::JackServer::Kind())
            GTEST_SKIP() << GetParam().name << " runs with " << server;
    }
};

// Every model behind the bridge, at once, each unit with a client id (or card) of its
// own, as a Linux user's desk full of units would be: each is taken as its model, without
// the identify-your-hardware message; the first-generation QJ answers the identity query
// on its second port, comes up with the home screen, and its encoder, and its identical
// twin's, moves the focused client.
TEST_P(BridgedUnits, EveryModelComesOnlineAndTwoIdenticalUnitsAreTwoDevices)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::vector<Placed> units;
    for (const Simulated& unit : EveryModel())
        units.push_back({&unit, GetParam().naming, nullptr});
    std::unique_ptr<Program> client;
    const FailureReport report{system, units[0].controller, client};
    const UnitsReport unitsReport{units};
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::vector<std::string> args = Bridged(units[i].naming, 24 + 2 * int(i));
        args.insert(args.end(), units[i].unit->args.begin(), units[i].unit->args.end());
        units[i].controller = system.StartController(args);
    }
    // A unit that never says it is ready is held in its JACK calls: where, its threads tell.
    int silent = 0;
    for (Placed& unit : units) {
        if (unit.controller->WaitForLine("ready", "", silent == 0 ? 30 : 1).empty()) {
            ADD_FAILURE() << unit.unit->unit << " behind " << unit.naming << " never said it was ready";
            Testing::ReportThreads(unit.controller->Process().Pid(), unit.unit->unit + (" behind " + unit.naming));
            ++silent;
        }
    }
    if (silent > 0) {
        Testing::ReportPipeWireGraph();
        return;
    }
    std::unique_ptr<Program> server = system.StartServer();
    Controller& first = *units[0].controller;
    Controller& twin = *units[1].controller;
    ExpectHome(first, system);
    if (::testing::Test::HasFailure()) {
        Testing::ReportThreads(server->Pid(), "the server");
        Testing::ReportPipeWireGraph();
    }
    if (!Goes())
        return;
    for (std::size_t i = 1; i < units.size(); ++i) {
        const Simulated& unit = *units[i].unit;
        ExpectTaken(*units[i].controller, unit, units[i].naming);
        if (::testing::Test::IsSkipped())
            return;
        if (HasEncoderPort(unit)) {
            EXPECT_NE(units[i].controller->WaitForLine("display 2"), "")
                << unit.unit << " behind " << units[i].naming << ": its encoder port too";
        }
    }
    if (::testing::Test::HasFailure()) {
        std::fputs(System::JackGraph().c_str(), stderr);
        Testing::ReportThreads(server->Pid(), "the server");
        Testing::ReportPipeWireGraph();
        return;
    }
    for (Controller* qj : {&first, &twin})
        EXPECT_NE(qj->Process().Output().find("identity 2"), std::string::npos)
            << "the identity query went to the unit's second port, as the class asks";

    // The client takes the focus device, and the other units, which control nothing, take
    // it up too. (The "Now Controlling" notice is no sign of either: it names the client
    // only once its instance name has come.)
    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ExpectEncoderMoves(first, *client);
    if (!Goes())
        return;
    ExpectEncoderMoves(twin, *client);
    if (!Goes())
        return;
    ExpectNoIdentifyMessage(system);

    kill(server->Pid(), SIGTERM);
    EXPECT_NE(first.WaitForLine("online 0"), "");
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
}

INSTANTIATE_TEST_SUITE_P(EachBridge, BridgedUnits,
                         ::testing::Values(Bridge{"a2jmidid", "a2j", ""},
                                           Bridge{"Midi-Bridge of PipeWire 0.3", "pipewire", "pipewire"},
                                           Bridge{"Midi-Bridge of later PipeWire", "pipewire-later", "pipewire"},
                                           Bridge{"jackd 1.9.21's sequencer bridge", "seq", "jackd"},
                                           Bridge{"the sequencer bridge of later jackd", "seq-later", "jackd"},
                                           Bridge{"jackd's raw bridge", "raw", "jackd"}),
                         [](const auto& info) {
                             std::string name = info.param.naming;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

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
