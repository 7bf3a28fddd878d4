// The DAW mixer plug-ins with the real system, each part in a process of its own on a
// private JACK server: the remote-device module in its test host registers the host's
// mixer with the real server and carries values both ways; the control-surface module
// in its test host finds the MIDI client program's Logic mixer port and drives that
// client's parameters at the server.
#include "EndToEndSystem.h"

#include "ChildProcess.h"
#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/ServerData.h"
#include "server/protocol/SharedRecord.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

using namespace EndToEnd;

namespace {

const std::string kResources = std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources";

// The registry as another process maps it; null while there is none.
ServerData* MapRegistry()
{
    try {
        return static_cast<ServerData*>(Process::MapSharedBlock(
            Process::SharedBlockName(GetHostMemoryName(), kRegistryId), sizeof(ServerData), false));
    } catch (const MemoryError&) {
        return nullptr;
    }
}

// The registered client of that name; null when there is none.
const ClientData* FindClient(const ServerData* registry, const std::string& name)
{
    for (const ClientData& slot : registry->clients)
        if (AtomicLoad(slot.id) >= 0 && ReadSharedText(slot.name, sizeof slot.name) == name)
            return &slot;
    return nullptr;
}

} // namespace

TEST(DawMixer, TheRemoteDeviceShowsTheHostsMixerToTheServer)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController();
    ASSERT_NE(controller->WaitForLine("ready"), "");
    std::unique_ptr<Program> server = system.StartServer();
    ASSERT_NE(controller->WaitForLine("online 1", "", 30), "") << system.ServerLog();

    std::unique_ptr<Program> host =
        system.StartProgram(CUBASE_HOST_PROGRAM, {kResources + "/CubaseQuorvelClient.bundle"});
    ASSERT_EQ(host->ReadUntil("open "), "open 1") << host->Output();
    ServerData* registry = MapRegistry();
    ASSERT_NE(registry, nullptr);
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return FindClient(registry, "Cubase") != nullptr; }));
    const ClientData* slot = FindClient(registry, "Cubase");
    EXPECT_EQ(slot->numParameters, 772);
    EXPECT_EQ(ReadSharedText(slot->typeName, sizeof slot->typeName), "Mixer");

    // The host's channel name reaches the controller's display through the server.
    host->WriteLine("text 0 Drums");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Drums Send")) << controller->Text("left", 0);
    // A knob of the controller moves the first send: the server writes, the host hears.
    controller->Send("encoder 1 3");
    EXPECT_NE(host->ReadUntil("changeValue 6 "), "") << host->Output();
    // The host reports the volume at a quarter: the server shows it.
    host->WriteLine("report 22 250");
    EXPECT_TRUE(controller->WaitForText("right", 1, "25", 5)) << controller->Text("right", 1);

    host->WriteLine("quit");
    EXPECT_EQ(host->ReadUntil("bye"), "bye");
    EXPECT_EQ(host->WaitForExit(), 0);
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return FindClient(registry, "Cubase") == nullptr; }));
    kill(server->Pid(), SIGTERM);
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
    munmap(registry, sizeof(ServerData));
    controller->Send("quit");
    EXPECT_EQ(controller->Process().WaitForExit(), 0);
}

TEST(DawMixer, TheControlSurfaceModuleDrivesTheLogicMixerClient)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController();
    ASSERT_NE(controller->WaitForLine("ready"), "");
    std::unique_ptr<Program> server = system.StartServer();
    ASSERT_NE(controller->WaitForLine("online 1", "", 30), "") << system.ServerLog();
    ServerData* registry = MapRegistry();
    ASSERT_NE(registry, nullptr);

    std::unique_ptr<Program> host = system.StartProgram(
        LOGIC_HOST_PROGRAM, {"--port", "Quorvel Logic Mixer", "--wait-ms", "3000", "--find-ms", "15000", kResources + "/Quorvel Mixer.bundle"});
    // The MIDI client program, started by the server, publishes its ports a moment later;
    // the host scans until it answers.
    ASSERT_EQ(host->ReadUntil("scan", 25), "scan Quorvel Logic Mixer 100 1") << host->Output();
    ASSERT_EQ(host->ReadUntil("found"), "found Quorvel Logic Mixer");
    EXPECT_EQ(FindClient(registry, "Quorvel Logic Mixer"), nullptr) << "offline until the hello";

    host->WriteLine("init_dev");
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return FindClient(registry, "Quorvel Logic Mixer") != nullptr; }));
    EXPECT_EQ(FindClient(registry, "Quorvel Logic Mixer")->numParameters, 522);

    // The first strip's volume and name: the controller, which the client took for itself
    // as it came online, shows the name, and a knob turned
    // by one step from the volume of 64 sends 65 back.
    host->WriteLine("text 4 10 Kick");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Kick")) << controller->Text("left", 0);
    host->WriteLine("value 10 64 0 127");
    ASSERT_EQ(host->ReadUntil("result"), "result 31");
    // Its value text comes after it on the same port: once it shows, the value is there.
    host->WriteLine("text 6 58 -4.5 dB");
    ASSERT_TRUE(controller->WaitForText("left", 1, "-4.5 dB")) << controller->Text("left", 1);
    controller->Send("encoder 1 1");
    EXPECT_EQ(host->ReadUntil("received"), "received B0 00 41") << host->Output();

    // The first strip's pan is named, then cleared.
    host->WriteLine("text 4 26 L12");
    EXPECT_TRUE(controller->WaitForText("right", 0, "L12")) << controller->Text("right", 0);
    host->WriteLine("text 4 26 -");
    EXPECT_TRUE(ClientTests::WaitUntil([&] {
        controller->WaitForLine("display right 0", "", 1);
        return controller->Text("right", 0).find("L12") == std::string::npos;
    })) << controller->Text("right", 0);

    host->WriteLine("deinit_dev");
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return FindClient(registry, "Quorvel Logic Mixer") == nullptr; }))
        << "offline after the goodbye";
    host->WriteLine("quit");
    EXPECT_EQ(host->ReadUntil("bye"), "bye");
    EXPECT_EQ(host->WaitForExit(), 0);
    kill(server->Pid(), SIGTERM);
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
    munmap(registry, sizeof(ServerData));
    controller->Send("quit");
    EXPECT_EQ(controller->Process().WaitForExit(), 0);
}
