// The client's side of the registry, built directly from the library's sources so that
// the errors can be seen; each case runs in a child process with a fake server.
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/ServerData.h"
#include "common/Folders.h"
#include "ChildProcess.h"
#include "FakeServer.h"
#include "RecordingClient.h"
#include "server/protocol/OSXMutex.h"
#include "client/QuorvelConnection.h"
#include "midi/Errors.h"
#include "midi/SharedMemory.h"
#include "platform/system/Launcher.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/SharedRecord.h"
#include "testing/DeadProcess.h"
#include "testing/FakeClock.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using ClientTests::FakeServer;
using ClientTests::RecordingClient;
using ClientTests::RunInChild;

// Read when used: the test namespace is set while static objects are made.
std::string LockName()
{
    return GetClientLockName();
}

// A process that holds the request lock until it is killed.
pid_t HoldLockInAnotherProcess()
{
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        Process::OSXMutex lock(LockName().c_str());
        lock.Lock(0);
        const char byte = 1;
        [[maybe_unused]] auto n = write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    return holder;
}

void Reap(pid_t process)
{
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
}

struct FailureCase {
    const char* what;
    // Runs after a first client registered fine; may install the clock it needs.
    std::function<void(FakeServer&, std::unique_ptr<Testing::FakeClock>&)> arrange;
    const char* message;
    bool memoryError;
};

const FailureCase kFailures[] = {
    {"the server answers the add call with a failure",
     [](FakeServer& server, auto&) { server.SetFailAdds(true); }, "server side error", false},
    {"no slot carries the new id",
     [](FakeServer& server, auto&) { server.SetLoseSlots(true); }, "No spare room for more clients", true},
    {"the registry is marked lost",
     [](FakeServer& server, auto&) { AtomicStore(server.Registry().magic, kRegistryLost); },
     "Can't execute server function call", false},
    {"the server process has died",
     [](FakeServer& server, auto&) { AtomicStore(server.Registry().serverProcessId, Testing::DeadProcessId()); },
     "Can't execute server function call", false},
    {"the server lives but never answers",
     [](FakeServer& server, auto& clock) {
         server.SetAnswering(false);
         clock = std::make_unique<Testing::FakeClock>();
     },
     "Timeout waiting for server to answer", false},
};

class RegistrationFailure : public ::testing::TestWithParam<FailureCase> {};

} // namespace

TEST_P(RegistrationFailure, NoConnectionIsBuiltAndNothingStaysRegistered)
{
    const FailureCase& c = GetParam();
    RunInChild([&] {
        FakeServer server;
        RecordingClient client;
        auto first = std::make_unique<QuorvelConnection>(&client);
        const int registered = server.Registry().numClients;

        std::unique_ptr<Testing::FakeClock> clock;
        c.arrange(server, clock);
        try {
            QuorvelConnection second(&client);
            ADD_FAILURE() << "a connection was built";
        } catch (const MemoryError& e) {
            EXPECT_TRUE(c.memoryError) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        } catch (const GeneralError& e) {
            EXPECT_FALSE(c.memoryError) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(server.Registry().numClients, registered);
        EXPECT_EQ(AtomicLoad(server.Registry().addRequest), 0) << "no request is left raised";
        clock.reset();
        server.SetAnswering(true);

        Process::OSXMutex lock(LockName().c_str());
        EXPECT_TRUE(lock.Lock(10)) << "the request lock was given back";
        lock.Unlock();
        first.reset();
    });
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Registration, TheClientWritesItsProcessIdAndIsRemovedWhenDestroyed)
{
    RunInChild([] {
        FakeServer server;
        RecordingClient client;
        auto connection = std::make_unique<QuorvelConnection>(&client);
        const int id = connection->ClientId();
        EXPECT_EQ(server.Clients(), std::vector<int>{id});
        const ClientData& slot = connection->Slot();
        EXPECT_EQ(slot.id, id);
        EXPECT_EQ(slot.processId, getpid());
        EXPECT_EQ(ReadQueuePath(slot.clientQueue).rfind(SocketPathPrefix() + "{", 0), 0u)
            << "the client's socket is published in its slot";

        connection.reset();
        EXPECT_EQ(server.Removes(), std::vector<int>{id});
        EXPECT_EQ(slot.id, -1);
    });
}

TEST(Registration, AClientWhoseSlotNamesAnotherClientLeavesItAlone)
{
    // A client of a server that died keeps the block mapped, which the next server takes
    // over: its slot may now be a new client's, which wrote its own process id there.
    RunInChild([] {
        FakeServer server;
        RecordingClient client;
        client.SetNumParams(3);
        auto connection = std::make_unique<QuorvelConnection>(&client);
        ASSERT_TRUE(connection->Initialize());
        ClientData& slot = connection->Slot();
        EXPECT_TRUE(connection->OwnsSlot());
        AtomicStore(slot.processId, getpid() + 1);
        AtomicStore(slot.numParameters, 9);
        EXPECT_FALSE(connection->OwnsSlot());

        client.SetNumParams(5);
        connection->ParamCountChanged();
        EXPECT_EQ(AtomicLoad(slot.numParameters), 9) << "the other client's count stays";
        WriteSharedText(slot.name, sizeof slot.name, "Other");
        connection->ClientInfoChanged();
        EXPECT_EQ(ReadSharedText(slot.name, kMaxClientNameLength), "Other") << "the other client's name stays";
        const int id = connection->ClientId();
        connection.reset();
        EXPECT_TRUE(server.Removes().empty()) << "no remove request for the other client's id " << id;
        EXPECT_EQ(AtomicLoad(slot.id), id);
    });
}

TEST(Registration, DestroyingAConnectionAfterTheServerWentCompletesAtOnce)
{
    RunInChild([] {
        FakeServer server;
        RecordingClient client;
        auto connection = std::make_unique<QuorvelConnection>(&client);
        server.SetAnswering(false);
        AtomicStore(server.Registry().magic, kRegistryLost);
        connection.reset();
        EXPECT_TRUE(server.Removes().empty());
    }, 10);
}

// Only the server process that the registry names is marked lost: a new server writes
// the same magic beside its own process id when it takes over a dead server's block.
TEST(Registration, ARegistryIsMarkedLostOnlyWhenTheServerItNamesDied)
{
    const struct {
        const char* what;
        std::int32_t processId;
        std::uint32_t magic;
        std::uint32_t after;
    } cases[] = {
        {"a dead server", Testing::DeadProcessId(), kRegistryMagic, kRegistryLost},
        {"a live server", getpid(), kRegistryMagic, kRegistryMagic},
        {"a block no server stamped yet", 0, 0, 0},
        {"a block already lost", Testing::DeadProcessId(), kRegistryLost, kRegistryLost},
    };
    for (const auto& c : cases) {
        RunInChild([&c] {
            FakeServer server;
            ServerData& registry = server.Registry();
            AtomicStore(registry.serverProcessId, c.processId);
            AtomicStore(registry.magic, c.magic);
            MarkLostWhenServerDied(registry);
            EXPECT_EQ(AtomicLoad(registry.magic), c.after) << c.what;
            EXPECT_EQ(AtomicLoad(registry.serverProcessId), c.processId) << c.what;
        });
    }
}

TEST(Registration, ALockHolderThatDiesDoesNotWedgeTheOtherClients)
{
    RunInChild([] {
        // Forked before any other thread runs, so the holder cannot inherit a held lock.
        const pid_t holder = HoldLockInAnotherProcess();
        Reap(holder);
        FakeServer server;
        RecordingClient client;
        QuorvelConnection connection(&client);
        EXPECT_GE(connection.ClientId(), 0);
    });
}

TEST(Registration, ALockHeldByALiveClientForEverEndsTheCallAfterItsRounds)
{
    RunInChild([] {
        const pid_t holder = HoldLockInAnotherProcess();
        FakeServer server;
        {
            Testing::FakeClock clock;
            RecordingClient client;
            try {
                QuorvelConnection connection(&client);
                ADD_FAILURE() << "registered without the lock";
            } catch (const GeneralError& e) {
                EXPECT_STREQ(e.what(), "Timeout waiting for another client's server call");
            }
            // Each round is a Lock(2000): 200 tries 10 ms apart, then a 10 ms pause.
            EXPECT_EQ(clock.SleptMs(), ServerConnected::kLockRounds * 2000 + (ServerConnected::kLockRounds - 1) * 10);
        }
        Reap(holder);
    });
}

TEST(RequestLock, TwoHoldersInOneProcessExcludeEachOtherAndTimedLocksGiveUp)
{
    RunInChild([] {
        Testing::FakeClock clock;
        Process::OSXMutex first(LockName().c_str());
        std::unique_ptr<Process::IMutex> second(Process::CreateIMutex(LockName().c_str()));
        ASSERT_TRUE(first.Lock(2000));
        EXPECT_FALSE(second->Lock(2000));
        EXPECT_EQ(clock.Sleeps(), 200);
        EXPECT_EQ(clock.SleptMs(), 2000);
        first.Unlock();
        EXPECT_TRUE(second->Lock(2000));
        second->Unlock();
    });
}

TEST(Registration, AFileNameLongerThan261CharactersIsCutInTheCallArea)
{
    RunInChild([] {
        FakeServer server;
        RecordingClient::Config config;
        config.saveName = std::string(255, 's');  // the longest a 256-byte buffer holds
        RecordingClient client(config);
        QuorvelConnection connection(&client);
        const std::string longName(300, 'n');
        connection.OpenClient(longName.c_str(), &client);
        ASSERT_EQ(server.Opens().size(), 1u);
        EXPECT_EQ(server.Opens()[0].fileName, std::string(261, 'n'));
        EXPECT_EQ(server.Registry().openFileName[261], '\0');
        EXPECT_EQ(server.Opens()[0].type, config.guid);
    });
}

TEST(ServerStart, ARunningServerIsNotLaunchedAgain)
{
    RunInChild([] {
        int launches = 0;
        Platform::SetLaunchHook([&](const std::string&, const std::vector<std::string>&) { return ++launches, true; });
        FakeServer server;
        RecordingClient client;
        QuorvelConnection connection(&client);
        EXPECT_EQ(launches, 0);
    });
}

TEST(ServerStart, ServerThatCannotBeStartedOrDoesNotComeUpAndALaterAttempt)
{
    RunInChild([] {
        Testing::TempHomeAndRoot root;
        root.Folder().WriteFile("root/Applications/.keep", "");
        Process::UnlinkSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId));
        {
            // A block left with the live magic but no process id counts as no server.
            void* block = Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId), sizeof(ServerData), true);
            AtomicStore(static_cast<ServerData*>(block)->magic, kRegistryMagic);
        }
        std::vector<std::string> launched;
        bool launchWorks = false;
        Platform::SetLaunchHook([&](const std::string& program, const std::vector<std::string>&) {
            launched.push_back(program);
            return launchWorks;
        });
        RecordingClient client;
        auto expectFailure = [&](const char* message) {
            try {
                QuorvelConnection connection(&client);
                ADD_FAILURE() << "connected without a server";
            } catch (const GeneralError& e) {
                EXPECT_STREQ(e.what(), message);
            }
        };
        expectFailure("Can't locate server");
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0], root.Root() + "/Applications/QuorvelServer.app");

        launchWorks = true;
        {
            Testing::FakeClock clock;
            expectFailure("Timeout waiting for server to start");
            EXPECT_EQ(clock.Sleeps(), 501);
        }
        EXPECT_EQ(launched.size(), 2u) << "a failed start leaves no connection behind; the next one starts again";

        FakeServer server;
        QuorvelConnection connection(&client);
        EXPECT_EQ(launched.size(), 2u);
        Platform::SetLaunchHook(nullptr);
    });
}
