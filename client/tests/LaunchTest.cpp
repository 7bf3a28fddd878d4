// A client that finds no server starts one: the library launches the program at
// "/Applications/QuorvelServer.app" under the system root and registers with it.
#include "server/protocol/QueueInfo.h"
#include "server/protocol/MidiClientMem.h"
#include "common/Folders.h"
#include "ChildProcess.h"
#include "RecordingClient.h"
#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "midi/SharedMemory.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(ServerLaunch, AClientThatFindsNoServerStartsOneAndRegistersWithIt)
{
    ClientTests::RunInChild([] {
        const ClientTests::AdoptedServer adopted;
        Testing::TempHomeAndRoot root;
        const fs::path app = fs::path(root.Root()) / "Applications/QuorvelServer.app/Contents";
        fs::create_directories(app / "MacOS");
        fs::create_directories(app / "Resources");
        fs::create_symlink(FAKE_SERVER_PROGRAM, app / "MacOS/QuorvelServer");
        fs::create_directory_symlink(
            fs::path(QUORVEL_TEST_STAGE_ROOT) / "Applications/QuorvelServer.app/Contents/Resources/QuorvelClient.bundle",
            app / "Resources/QuorvelClient.bundle");
        Process::UnlinkSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId));

        ClientTests::RecordingClient client;
        QuorvelConnectionStatus status;
        Quorvel::Connection* connection = Quorvel::Connect(&client, &status);
        ASSERT_EQ(status, QUORVEL_CONNECTED);

        auto* registry = static_cast<ServerData*>(Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId), sizeof(ServerData), false));
        // The server comes up, and the client registers, off this thread.
        // Within the child's watchdog, so that a registration that never comes is told.
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return AtomicLoad(registry->numClients) == 1; }, std::chrono::seconds(20)))
            << "the client did not register with the server it started";
        const int server = AtomicLoad(registry->serverProcessId);
        // Only a server this test started may be stopped by it.
        ASSERT_EQ(ClientTests::ParentOf(server), getpid()) << "the registry belongs to a server this test did not start";
        EXPECT_EQ(AtomicLoad(registry->magic), kRegistryMagic);
        EXPECT_TRUE(connection->Initialize());

        Quorvel::Disconnect(connection);
        EXPECT_EQ(AtomicLoad(registry->numClients), 0);
        munmap(registry, sizeof(ServerData));
        kill(server, SIGTERM);
        EXPECT_EQ(ClientTests::WaitForExit(server), 0);
    });
}
