// The test client program, bound to the staged client library through the connector as
// every wrapper binds it, against a fake server in this process and against the real
// server, which it starts itself when none runs.
#include "server/protocol/QueueInfo.h"
#include "server/protocol/MidiClientMem.h"
#include "common/Folders.h"
#include "ChildProcess.h"
#include "FakeServer.h"
#include "MappedRegistry.h"
#include "Program.h"
#include "midi/SharedMemory.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using ClientTests::FakeServer;
using ClientTests::MapRegistry;
using ClientTests::Program;
using ClientTests::WaitUntil;

const std::string kStagedApp = std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app";

// A system root whose server bundle is the staged one, and a home of its own.
class System {
public:
    System()
    {
        // The link below needs its parent folder to exist. Only root is created here; home is just
        // a path in the same temporary folder.
        fs::create_directories(fs::path(Root()) / "Applications");
        fs::create_directory_symlink(kStagedApp, fs::path(Root()) / "Applications/QuorvelServer.app");
    }
    std::string Home() const { return m_Folder / "home"; }
    std::string Root() const { return m_Folder / "root"; }

    Program TestClient(const std::vector<std::string>& args) const
    {
        return Program(TEST_CLIENT_PROGRAM, args, Home(), Root());
    }
    // Runs the staged binary by its real path, not through the link under Root().
    Program Server() const { return Program(kStagedApp + "/Contents/MacOS/QuorvelServer", {}, Home(), Root()); }

private:
    // Holds both home and root, so a System must outlive the programs started from it; the tests
    // declare it before them.
    Testing::TempFolder m_Folder;
};

// Waits until a live server whose process is expected (any when 0) stamped the registry.
ServerData* WaitForServer(int process = 0)
{
    ServerData* registry = nullptr;
    WaitUntil([&] {
        // Keeps the first mapping that succeeds. Asking again on each poll would add a mapping
        // each time.
        registry = registry ? registry : MapRegistry();
        // The process check rejects a block that another server stamped: the magic alone would
        // match there too.
        return registry && AtomicLoad(registry->magic) == kRegistryMagic &&
               (process == 0 || AtomicLoad(registry->serverProcessId) == process);
    });
    // The caller owns the mapping and unmaps it with the size of ServerData.
    return registry;
}


} // namespace

TEST(TestClientProgram, PlaysAHostAgainstAServerThatSpeaksOnlyTheRegistryAndSockets)
{
    System system;
    // Declared before the client, so the fake registry is there when the client starts and is
    // destroyed after it.
    FakeServer server;
    Program client = system.TestClient({"--name", "Synth", "--param-names", "Cutoff,Resonance", "--params", "3",
                                        "--transports", "1", "--presets", "4"});
    ASSERT_EQ(client.ReadUntil("status"), "status 0") << client.Output();
    ASSERT_EQ(client.ReadUntil("initialize"), "initialize 1") << client.Output();
    ASSERT_EQ(server.Clients().size(), 1u);
    const int id = server.Clients()[0];
    const ClientData& slot = server.Registry().clients[0];
    EXPECT_EQ(ReadSharedText(slot.name, sizeof slot.name), "Synth");
    EXPECT_EQ(slot.numParameters, 3);
    EXPECT_EQ(slot.numPresets, 4);
    EXPECT_EQ(slot.transportMask, 1u);
    EXPECT_EQ(slot.processId, client.Pid());
    ASSERT_EQ(server.Opens().size(), 1u);
    // No file name was passed, and the client's name stands in for it.
    EXPECT_EQ(server.Opens()[0].fileName, "Synth");

    // What the server sets is printed, and echoed.
    ASSERT_TRUE(server.Send(id, ParamRequest{1, 0.5f, 7}));
    EXPECT_EQ(client.ReadUntil("set"), "set 1 0.5");
    // A touch travels in the same message as a value: 513 for parameter 2 is printed as "touch 2
    // 1", not as a set.
    ASSERT_TRUE(server.Send(id, ParamRequest{2, 513.0f, 8}));
    EXPECT_EQ(client.ReadUntil("touch"), "touch 2 1");
    ASSERT_TRUE(server.Send(id, TransportEvent{0, 1.0f}));
    EXPECT_EQ(client.ReadUntil("transport"), "transport 0 1");
    ASSERT_TRUE(server.Send(id, MakeUIEvent(5, 0, 0, -1, "Renamed")));
    EXPECT_EQ(client.ReadUntil("instance"), "instance Renamed");

    // The host changes a parameter and asks for focus.
    client.WriteLine("param 0 0.25");
    client.WriteLine("focus");
    // The focus line was written after the param line, so once its event is in, the events read
    // below are expected to be there without another wait.
    ASSERT_TRUE(server.WaitForUIEvent(id, 4));
    bool echoed = false, reported = false;
    for (const ParamEvent& event : server.Received<ParamEvent>(id)) {
        // Kind 1 marks the echo of a value the server set, kind 0 a change made in the host. Both
        // values are exact in binary, so comparing with == holds.
        echoed |= event.index == 1 && event.kind == 1 && event.value == 0.5f;
        reported |= event.index == 0 && event.kind == 0 && event.value == 0.25f && std::string(event.text) == "0.25";
    }
    EXPECT_TRUE(echoed);
    EXPECT_TRUE(reported);

    client.WriteLine("info 1");
    ASSERT_TRUE(WaitUntil([&] { return !server.Received<ParamInfoEvent>(id).empty(); }));
    // Indices count from 0: in "Cutoff,Resonance", 1 is the second name.
    EXPECT_STREQ(server.Received<ParamInfoEvent>(id)[0].info.name, "Resonance");

    client.WriteLine("quit");
    EXPECT_EQ(client.ReadUntil("bye"), "bye");
    EXPECT_EQ(client.WaitForExit(), 0);
    // Comparing the whole list also catches a second removal of the same client.
    EXPECT_EQ(server.Removes(), std::vector<int>{id});
}

TEST(TestClientProgram, RegistersWithTheRealServerAndLeavesWhenItQuits)
{
    System system;
    Program server = system.Server();
    // Passing the process id keeps a block left by an earlier server from ending the wait.
    ServerData* registry = WaitForServer(server.Pid());
    ASSERT_NE(registry, nullptr);

    Program client = system.TestClient({"--name", "Real Client", "--params", "2"});
    ASSERT_EQ(client.ReadUntil("initialize"), "initialize 1") << client.Output();
    // A server busy with its start answers after the client went on: the calls end then.
    const auto listed = [&] {
        bool found = false;
        // Looks through all the slots, since the test doesn't presume which one the server gave
        // out. A negative id marks a free slot, whose text is not read.
        for (const ClientData& slot : registry->clients)
            found |= AtomicLoad(slot.id) >= 0 && ReadSharedText(slot.name, sizeof slot.name) == "Real Client" &&
                     AtomicLoad(slot.processId) == client.Pid() && AtomicLoad(slot.numParameters) == 2;
        return found;
    };
    EXPECT_TRUE(WaitUntil([&] { return AtomicLoad(registry->numClients) == 1 && listed(); }));
    client.WriteLine("focus");
    client.WriteLine("param 1 0.75");
    client.WriteLine("quit");
    EXPECT_EQ(client.WaitForExit(), 0) << client.Output();
    // Checked before the SIGTERM, so the count falls because the client left and not because the
    // server shut down.
    EXPECT_TRUE(WaitUntil([&] { return AtomicLoad(registry->numClients) == 0; }));

    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.WaitForExit(), 0);
    munmap(registry, sizeof(ServerData));
}

TEST(TestClientProgram, StartsTheRealServerWhenNoneRuns)
{
    // Set up before anything starts: the test later waits for the server to become a child of this
    // process, and a process can reap only its own children.
    const ClientTests::AdoptedServer adopted;
    System system;
    ServerData* before = MapRegistry();
    if (before != nullptr) {
        // Copied out first, because the block can't be read after the munmap, and unmapped before
        // the assertion, which may leave the test.
        const bool live = AtomicLoad(before->magic) == kRegistryMagic;
        munmap(before, sizeof(ServerData));
        ASSERT_FALSE(live) << "a server of another run is live";
    }
    // Removes a leftover block, so the wait below, which accepts any process id, can't map the old
    // one.
    Process::UnlinkSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId));

    Program client = system.TestClient({});
    // This line comes only after the client has started a server, so it gets a time limit of its
    // own.
    ASSERT_EQ(client.ReadUntil("initialize", 20), "initialize 1") << client.Output();
    ServerData* registry = WaitForServer();
    ASSERT_NE(registry, nullptr);
    // No Program object stands for this server; the registry is where the test learns its process
    // id.
    const int server = AtomicLoad(registry->serverProcessId);
    ASSERT_TRUE(WaitUntil([&] { return ClientTests::ParentOf(server) == getpid(); })) << "the server was started by the client";
    EXPECT_TRUE(WaitUntil([&] { return AtomicLoad(registry->numClients) == 1; }));

    client.WriteLine("quit");
    EXPECT_EQ(client.WaitForExit(), 0);
    // The client has already exited, so the test itself ends the server and collects its exit
    // status.
    kill(server, SIGTERM);
    EXPECT_EQ(ClientTests::WaitForExit(server), 0);
    munmap(registry, sizeof(ServerData));
}
