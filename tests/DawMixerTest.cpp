// The DAW mixer plug-ins with the real system, each part in a process of its own on a
// private JACK server: the remote-device module in its test host registers the host's
// mixer with the real server and carries values both ways; the control-surface module
// in its test host finds the MIDI client program's Logic mixer port and drives that
// client's parameters at the server.
#include "EndToEndSystem.h"

#include "ChildProcess.h"
#include "MappedRegistry.h"
#include "server/protocol/ServerData.h"
#include "server/protocol/SharedRecord.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <filesystem>

using namespace EndToEnd;

namespace {

const std::string kResources = std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources";

// The registered client of that name; null when there is none.
const ClientData* FindClient(const ServerData* registry, const std::string& name)
{
    for (const ClientData& slot : registry->clients)
        if (AtomicLoad(slot.id) >= 0 && ReadSharedText(slot.name, sizeof slot.name) == name)
            return &slot;
    return nullptr;
}

// The system with the simulated controller online and the real server watched through
// its registry; everything stops at the end.
class DawMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.Ready()) << "no private JACK server";
        controller = system.StartController();
        ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
        registry = ClientTests::MapRegistry();
        ASSERT_NE(registry, nullptr);
    }
    void TearDown() override
    {
        if (server) {
            EXPECT_TRUE(system.StopServer(*server));
        }
        if (registry)
            munmap(registry, sizeof(ServerData));
        if (controller) {
            EXPECT_TRUE(controller->Quit());
        }
    }

    System system;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> server;
    ServerData* registry = nullptr;
};

} // namespace

TEST_F(DawMixer, TheRemoteDeviceShowsTheHostsMixerToTheServer)
{
    std::unique_ptr<Program> host =
        system.StartProgram(CUBASE_HOST_PROGRAM, {kResources + "/CubaseQuorvelClient.bundle"});
    ASSERT_EQ(host->ReadUntil("open "), "open 1") << host->Output();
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

    EXPECT_TRUE(Quit(*host));
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return FindClient(registry, "Cubase") == nullptr; }));

    // Inside the post-production host the mixer goes by that host's name.
    Testing::TempFolder folder;
    folder.WriteFile("Nuendo.app/Contents/Info.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                     "<key>CFBundleIdentifier</key><string>com.example.Nuendo</string></dict></plist>\n");
    const std::string copy = folder / "Nuendo.app/Contents/MacOS/cubase-host";
    std::filesystem::create_directories(folder / "Nuendo.app/Contents/MacOS");
    std::filesystem::copy_file(CUBASE_HOST_PROGRAM, copy);
    host = system.StartProgram(copy, {kResources + "/CubaseQuorvelClient.bundle"});
    ASSERT_EQ(host->ReadUntil("open "), "open 1") << host->Output();
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return FindClient(registry, "Nuendo") != nullptr; }));
    host->WriteLine("quit");
    EXPECT_EQ(host->WaitForExit(), 0);
}

TEST_F(DawMixer, TheControlSurfaceModuleDrivesTheLogicMixerClient)
{
    std::unique_ptr<Program> host = system.StartProgram(
        LOGIC_HOST_PROGRAM, {"--port", "Quorvel Logic Mixer", "--wait-ms", "3000", "--find-ms", "15000", kResources + "/Quorvel Mixer.bundle"});
    // The MIDI client program, started by the server, publishes its ports a moment later;
    // the host scans until it answers.
    ASSERT_EQ(host->ReadUntil("scan", 25), "scan Quorvel Logic Mixer 100 1") << host->Output();
    ASSERT_EQ(host->ReadUntil("found"), "found Quorvel Logic Mixer");
    EXPECT_EQ(FindClient(registry, "Quorvel Logic Mixer"), nullptr) << "offline until the hello";

    host->WriteLine("init_dev");
    // The slot shows the client before its parameter count is written into it.
    ASSERT_TRUE(ClientTests::WaitUntil([&] {
        const auto* client = FindClient(registry, "Quorvel Logic Mixer");
        return client != nullptr && client->numParameters == 522;
    })) << "registered with its 522 parameters";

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
    EXPECT_TRUE(Quit(*host));
}
