// The whole system at work, each part in a process of its own on a private JACK server:
// the simulated controller, the real server and the test client program. The
// controller goes online with the home screen, the focused client's names appear, knobs
// move parameters (pots with pick-up), the client's changes reach the displays, learn
// assigns a control, the controller is unplugged and plugged in again, and everything
// shuts down cleanly. A MIDI client program that was killed is started again.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "ChildProcess.h"
#include "MappedRegistry.h"
#include "server/protocol/SharedRecord.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name",        "Synth",
                                       "--param-names", "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release,Pan,"
                                                        "Width,Tone,Level"};

// The instance map a host's project names by its GUID, wherever in the home the server
// keeps it; "" while there is none.
std::string InstanceMap(const System& system, const std::string& guid)
{
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(system.Home()))
        if (entry.path().filename() == guid + ".quorvel")
            return entry.path();
    return {};
}

} // namespace

TEST(EndToEnd, AControllerTheServerAndAClientWorkTogether)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";

    // The controller is there first; the server finds it at its first scan.
    std::unique_ptr<Controller> controller = system.StartController({"--timestamps"});
    std::unique_ptr<Program> client, server;
    const FailureReport report{system, controller, client};
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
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
    ASSERT_TRUE(controller->LearnOnFirstSlider());
    client->WriteLine("param 5 0.30");
    EXPECT_TRUE(controller->WaitForText("right", 1, "Off")) << "learn once ends with the assignment";
    controller->Send("select 85");
    EXPECT_TRUE(controller->WaitForText("right", 0, "Decay")) << controller->Text("right", 0);

    // Unplugged: the server lets go of the unit's ports; plugged in again: found anew.
    ASSERT_GT(system.ServerPorts(), 0);
    EXPECT_TRUE(controller->Quit());
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return system.ServerPorts() == 0; }, std::chrono::seconds(30),
                                          std::chrono::milliseconds(50))) << "the device was removed";
    controller = system.StartController({"--timestamps"});
    ASSERT_NE(controller->WaitForLine("online 1"), "") << "found again\n" << system.ServerLog();
    EXPECT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << "controlling the client again";

    // Shut-down: the client leaves, the server closes the controller's screen and ends.
    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->WaitForText("left", 0, "Quorvel Server closed"));
    EXPECT_NE(controller->WaitForLine("online 0"), "");
    EXPECT_TRUE(controller->Quit());
}

TEST(EndToEnd, AServerStartedAfterOneWasKilledServesAClientAtOnce)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> client, killed;
    const FailureReport report{system, controller, client};
    ASSERT_TRUE(system.StartServerUntilHome(*controller, killed));
    // A host's plug-in, connected and busy, outlives the server.
    std::unique_ptr<Program> orphan = system.StartClient(kClient);
    ASSERT_EQ(orphan->ReadUntil("initialize"), "initialize 1") << orphan->Output();
    orphan->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);
    kill(killed->Pid(), SIGKILL);
    EXPECT_NE(killed->WaitForExit(), 0);

    // What the dead server left (its registry, its MIDI client program, its JACK client)
    // must not hold the next one up.
    // The client comes once the new server has taken the unit, so after it registered: a
    // client that finds no server running starts one of its own, which would race this
    // one, and the one left over would outlive the test.
    std::unique_ptr<Program> server = system.StartServer();
    ASSERT_NE(controller->WaitForLine("online 1"), "") << system.ServerLog();
    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    // The unit still shows what the killed server drew: only a line that came after the
    // new server went online tells that the new one knows the client's values.
    ASSERT_NE(controller->WaitForLine("display left 0", "Cutoff"), "") << controller->Text("left", 0);
    controller->Send("encoder 1 3");
    const std::string turned = client->ReadUntil("set 0");
    ASSERT_NE(turned, "") << client->Output();
    EXPECT_GT(SetValue(turned), 0.0f);
    // The killed server's MIDI client program ended as the new server took the block
    // over, so the new one's program had its JACK client name at once.
    EXPECT_EQ(system.ServerLog().find("is taken by another program"), std::string::npos) << system.ServerLog();

    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}

// Names of every kind a client may send, saved for a host's project by one server
// process and read back by the next in the same home; a map file that cannot be read is
// left as it is.
TEST(EndToEnd, MapsSavedByTheServerComeBackAfterItStartsAgain)
{
    const std::string japanese = "\xE9\x9F\xB3\xE9\x87\x8F\xE9\x9F\xB3\xE8\x89\xB2\xE5\x91\xA8\xE6\xB3\xA2"
                                 "\xE6\x95\xB0\xE5\xB8\xAF\xE5\x9F\x9F\xE5\xB9\x85\xE6\x8E\xA8\xE7\xA7\xBB";  // 12 characters
    const std::string sent = std::string(31, 'a') + "\xC3\xA9," + japanese + ",Caf\xE9 Gr\xFC\xDF\x01";
    // As saved: cut at 32 bytes on a character boundary, Latin-1 bytes as their
    // characters, the control character left out.
    const std::vector<std::string> kept{std::string(31, 'a'), japanese.substr(0, 30), "Caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F"};
    const std::string project = "{0A11CE00-5A7E-4C1E-9A2B-000000000001}";
    const std::string resaved = "{0A11CE00-5A7E-4C1E-9A2B-000000000002}";
    const std::string damaged = "{0A11CE00-5A7E-4C1E-9A2B-000000000003}";
    const auto holdsNames = [&](const std::string& path) {
        const std::string text = Testing::ReadFile(path);
        for (const std::string& name : kept)
            if (text.find("\"" + name + "\"") == std::string::npos)
                return false;
        return true;
    };

    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> client, server;
    const FailureReport report{system, controller, client};
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    client = system.StartClient({"--name", "Synth", "--param-names", sent});
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Param 4")) << controller->Text("left", 0);
    client->WriteLine("save " + project);
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return !InstanceMap(system, project).empty(); }))
        << "the project's map is saved";
    const std::string saved = InstanceMap(system, project);
    EXPECT_TRUE(holdsNames(saved)) << Testing::ReadFile(saved);
    EXPECT_TRUE(Quit(*client));
    ASSERT_TRUE(system.StopServer(*server));
    ASSERT_NE(controller->WaitForLine("online 0"), "");

    // Beside it, a map the user's disk damaged: cut inside a character.
    const std::string damagedPath = std::filesystem::path(saved).replace_filename(damaged + ".quorvel");
    const std::string damagedText = Testing::ReadFile(saved).substr(0, 150) + "\xC3\"";
    std::ofstream(damagedPath, std::ios::binary) << damagedText;

    // A new server process in the same home; the host opens its project again, with a
    // plug-in that names its parameters otherwise now.
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    client = system.StartClient({"--name", "Synth", "--param-names", "One,Two,Three"});
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "One")) << controller->Text("left", 0);
    client->WriteLine("load " + project);
    // The display's short form of "Café Grüß", cut in whole characters (the display shows
    // a blank for a letter it lacks).
    EXPECT_TRUE(controller->WaitForText("left", 0, "Caf  Gr")) << "the saved map is shown\n" << controller->Text("left", 0);
    // What the new server read, saved again: the same names.
    client->WriteLine("save " + resaved);
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return !InstanceMap(system, resaved).empty(); }));
    EXPECT_TRUE(holdsNames(InstanceMap(system, resaved))) << Testing::ReadFile(InstanceMap(system, resaved));

    // The damaged map is not loaded, and neither the host's save nor the plug-in's end
    // writes over it. The host closes the plug-in right after its save: the server still
    // carries out what came before.
    client->WriteLine("load " + damaged);
    client->WriteLine("save " + damaged);
    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_NE(system.ServerLog().find("The file is left as it is; this map is saved as"), std::string::npos)
        << system.ServerLog();
    EXPECT_EQ(Testing::ReadFile(damagedPath), damagedText) << "the user's file is left byte for byte";
    EXPECT_TRUE(controller->Quit());
}

// The MIDI client program killed while the server runs (its ports going away are a device
// change): the next scan starts it again, and hosts get its ports back.
TEST(EndToEnd, AMidiClientProgramThatWasKilledIsStartedAgain)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Program> server = system.StartServer();
    MidiClientMem* block = nullptr;
    ASSERT_TRUE(ClientTests::WaitUntil([&] {
        if (!block)
            block = ClientTests::MapMidiClientBlock();
        return block && AtomicLoad(block->midiClientPid) > 0 && System::PortsOf("MidiQuorvelClient") > 0;
    })) << system.ServerLog();
    const int killed = AtomicLoad(block->midiClientPid);
    kill(killed, SIGKILL);

    EXPECT_TRUE(ClientTests::WaitUntil([&] {
        const int pid = AtomicLoad(block->midiClientPid);
        return pid > 0 && pid != killed && kill(pid, 0) == 0 && System::PortsOf("MidiQuorvelClient") > 0;
    }, std::chrono::seconds(30), std::chrono::milliseconds(100))) << system.ServerLog();
    EXPECT_TRUE(system.StopServer(*server));
    munmap(block, sizeof(MidiClientMem));
}

// A unit plugged in at the moment a host loads a plug-in: the server takes both, the
// unit's encoder reaches the plug-in, and the server lives on through every round.
TEST(EndToEnd, AUnitAndAClientThatAppearTogetherAreServedTogether)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> client, server;
    const FailureReport report{system, controller, client};
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->Quit());
    ASSERT_TRUE(Testing::WaitUntil([&] { return system.ServerPorts() == 0; }, std::chrono::seconds(30),
                                   std::chrono::milliseconds(50)));
    EXPECT_TRUE(system.AppearTogether(6));
    EXPECT_TRUE(system.StopServer(*server));
}
