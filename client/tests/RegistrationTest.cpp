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
#include "client/RegistryCalls.h"
#include "client/ServerConnection.h"
#include "midi/Errors.h"
#include "midi/SharedMemory.h"
#include "platform/core/SharedWordWatch.h"
#include "platform/core/WakeSignal.h"
#include "platform/system/Launcher.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/SharedRecord.h"
#include "testing/DeadProcess.h"
#include "testing/FakeClock.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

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

// Waits until the registry worker has ended every call queued so far.
void EndQueuedCalls()
{
    EXPECT_TRUE(RegistryCalls::Get().Queue([] {})->Wait(std::chrono::seconds(30)));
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

// A lock that another live client keeps is waited for off the host's thread, round
// after round, and the registration ends once the holder lets it go.
TEST(Registration, ALockHeldByALiveClientIsWaitedForOffTheHostThreadUntilItIsFree)
{
    RunInChild([] {
        const pid_t holder = HoldLockInAnotherProcess();
        // Before the server: its loop waits on the clock it found.
        Testing::FakeClock clock;
        FakeServer server;
        RecordingClient client;
        auto connection = std::make_unique<QuorvelConnection>(&client);
        EXPECT_FALSE(connection->IsRegistered());
        // Each round is a Lock(2000): 200 tries 10 ms apart, then a 10 ms pause.
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return clock.SleptMs() > ServerConnected::kLockRounds * 2000; }));
        EXPECT_FALSE(connection->IsRegistered());
        Reap(holder);
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return connection->IsRegistered(); }));
        const int id = connection->ClientId();
        connection.reset();
        // The worker is done with the clock before it goes.
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Removes() == std::vector<int>{id}; }));
    });
}

// A server that hangs holds no thread of the host: building, initialising and giving
// back connections each return within the host's wait. Once the server answers again,
// the loaded client is registered and opened, with its hints before the open request
// and what its host sent meanwhile after it, and the one given back is not registered.
TEST(Registration, AServerThatDoesNotAnswerHoldsNoHostThreadAndTheCallsEndOnceItAnswers)
{
    RunInChild([] {
        FakeServer server;
        server.SetAnswering(false);
        RecordingClient::Config config;
        config.params = 3;
        RecordingClient client(config), other;
        const auto start = std::chrono::steady_clock::now();
        auto connection = std::make_unique<QuorvelConnection>(&client);
        EXPECT_FALSE(connection->IsRegistered());
        EXPECT_TRUE(connection->Initialize()) << "the open call goes on";
        connection->SetAutoFocus();
        auto givenBack = std::make_unique<QuorvelConnection>(&other);
        givenBack.reset();
        // Four calls, each waiting at most the host's wait; far from the seconds a call's
        // own waits take.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_TRUE(server.Clients().empty());

        server.SetAnswering(true);
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return server.Opens().size() == 1; }));
        const int id = connection->ClientId();
        EXPECT_EQ(server.Opens()[0].id, id);
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients() == std::vector<int>{id}; }));
        EXPECT_TRUE(server.WaitForUIEvent(id, QuorvelConnection::UI_AUTO_FOCUS));
        EXPECT_EQ(server.Received<ParamHint>(id).size(), 3u);
        std::vector<std::int32_t> types;
        for (const UIEvent& event : server.Received<UIEvent>(id))
            types.push_back(event.type);
        EXPECT_EQ(types, (std::vector<std::int32_t>{QuorvelConnection::UI_INSTANCE_NAME,
                                                    QuorvelConnection::UI_AUTO_FOCUS}));
        connection.reset();
        EXPECT_EQ(server.Removes(), std::vector<int>{id});
    });
}

// The plug-in tells of a new parameter count while its registration still waits for the
// server: once registered (and opened, when the host had asked), the server gets the new
// count and its hints at the next Update.
TEST(Registration, AParamCountChangedBeforeTheRegistrationEndedReachesTheServerOnceItEnded)
{
    const struct {
        const char* what;
        bool initializeFirst;
    } cases[] = {
        {"before Initialize", false},
        {"after Initialize, while its open call waits", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunInChild([&c] {
            FakeServer server;
            server.SetAnswering(false);
            RecordingClient::Config config;
            config.params = 3;
            RecordingClient client(config);
            auto connection = std::make_unique<QuorvelConnection>(&client);
            ASSERT_FALSE(connection->IsRegistered());
            if (c.initializeFirst)
                EXPECT_TRUE(connection->Initialize());
            client.SetNumParams(5);
            connection->ParamCountChanged();

            server.SetAnswering(true);
            ASSERT_TRUE(ClientTests::WaitUntil([&] { return connection->IsRegistered(); }));
            const int id = connection->ClientId();
            const auto countEvents = [&] {
                std::size_t n = 0;
                for (const UIEvent& event : server.Received<UIEvent>(id))
                    n += event.type == QuorvelConnection::UI_PARAM_COUNT;
                return n;
            };
            EXPECT_TRUE(ClientTests::WaitUntil([&] {
                connection->Update();
                return countEvents() > 0;
            }, std::chrono::seconds(10))) << "the server hears of the new count";
            EXPECT_EQ(AtomicLoad(connection->Slot().numParameters), 5);
            const std::size_t hints = (c.initializeFirst ? 3 : 0) + 5;  // the open call's, then the new
            EXPECT_TRUE(server.WaitForCount<ParamHint>(id, hints));
            EXPECT_EQ(server.Received<ParamHint>(id).size(), hints);
            connection->Update();
            EXPECT_EQ(countEvents(), 1u) << "told once";
        });
    }
}

// A call the server leaves unanswered past its own waits is withdrawn and made again,
// so that a server that comes back after a long stop still gets the client.
TEST(Registration, ACallUnansweredPastItsWaitsIsMadeAgainUntilTheServerAnswers)
{
    // The fake clock's sleeps only yield, and on a loaded machine a yield may wait out
    // other threads' time slices: the thousand polls of a call that goes unanswered took
    // seconds there, and over a minute under heavy load, so this test waits longer than
    // most.
    constexpr auto kLoaded = std::chrono::seconds(90);
    RunInChild([kLoaded] {
        Testing::FakeClock clock;
        FakeServer server;
        server.SetAnswering(false);
        RecordingClient client;
        auto connection = std::make_unique<QuorvelConnection>(&client);
        EXPECT_TRUE(ClientTests::WaitUntil(
            [&] { return clock.SleptMs() > ServerConnected::kAnswerPolls * ServerConnection::kPollMs; }, kLoaded));
        EXPECT_FALSE(connection->IsRegistered());
        server.SetAnswering(true);
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return connection->IsRegistered(); }, kLoaded));
        const int id = connection->ClientId();
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients() == std::vector<int>{id}; }))
            << "one client, whatever the withdrawn requests were";
        connection.reset();
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Removes() == std::vector<int>{id}; }));
    }, 110);
}

// A call the server took is being served: past its own waits the client waits on for the
// answer and never makes the call again, which a server serving the first would take as
// a second client.
TEST(Registration, ACallTheServerTookIsWaitedForAndMadeOnce)
{
    constexpr auto kLoaded = std::chrono::seconds(90);  // as above
    RunInChild([kLoaded] {
        Testing::FakeClock clock;
        FakeServer server;
        server.SetAnswering(false);
        server.SetTaking(true);
        RecordingClient client;
        auto connection = std::make_unique<QuorvelConnection>(&client);
        EXPECT_TRUE(ClientTests::WaitUntil(
            [&] { return clock.SleptMs() > 2 * ServerConnected::kAnswerPolls * ServerConnection::kPollMs; }, kLoaded));
        server.SetAnswering(true);
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return connection->IsRegistered(); }, kLoaded));
        const int id = connection->ClientId();
        // A call made again would be served after the first.
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.TakenLeft() == 0; }));
        EXPECT_EQ(server.Clients(), std::vector<int>{id});
        connection.reset();
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Removes() == std::vector<int>{id}; }));
    }, 110);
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
        // The start a connection waits for on the registry worker, made here so that its
        // failure is seen whatever the load.
        auto expectFailure = [&](const char* message) {
            try {
                ServerConnection::Get(ServerConnection::CurrentAttempt());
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
        RecordingClient client;
        QuorvelConnection connection(&client);
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return connection.IsRegistered(); }));
        EXPECT_EQ(launched.size(), 2u);
        Platform::SetLaunchHook(nullptr);
    });
}

namespace {

// Whether a thread of this process sleeps in a wait on several futexes (the watch's).
bool AWatchWaits()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "syscall");
        long number = -1;
        if (in >> number && number == SYS_futex_waitv)
            return true;
    }
    return false;
}

} // namespace

// An idle server sleeps through its ticks until a request rings the registry's request
// word. The watch here sleeps in its wait before the client raises the request, so only the
// ring can wake it.
TEST(Registration, TheClientRingsTheRequestItRaises)
{
    RunInChild([] {
        FakeServer server;
        server.SetAnswering(false);
        ServerData& registry = server.Registry();
        Platform::WakeSignal rung;
        Platform::SharedWordWatch watch(rung);
        ASSERT_TRUE(watch.Arm({{&registry.addRequest, Platform::SharedWordWatch::Read(&registry.addRequest)}}));
        ASSERT_TRUE(Testing::WaitUntil(AWatchWaits, std::chrono::seconds(10)));

        RecordingClient client;
        std::thread registering([&] { QuorvelConnection connection(&client); });
        pollfd ready{rung.Fd(), POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 10000), 1) << "the add request rang";
        server.SetAnswering(true);
        registering.join();
    });
}

// A client that finds no server holds no thread of the host while the one it starts
// comes up: building two connections and initialising one each return within the host's
// wait, the server is launched once for both, and once it runs both are registered and
// the initialised one opened.
TEST(ServerStart, TheServerStartedForAHostIsAwaitedOffItsThreadAndLaunchedOnce)
{
    RunInChild([] {
        Testing::TempHomeAndRoot root;
        Process::UnlinkSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId));
        std::atomic<int> launches{0};
        Platform::SetLaunchHook([&](const std::string&, const std::vector<std::string>&) {
            ++launches;
            return true;
        });
        RecordingClient client, other;
        const auto start = std::chrono::steady_clock::now();
        auto connection = std::make_unique<QuorvelConnection>(&client);
        EXPECT_TRUE(connection->Initialize()) << "the open call goes on";
        auto second = std::make_unique<QuorvelConnection>(&other);
        // Three calls, each waiting at most the host's wait; the server's start may take
        // seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(connection->IsRegistered());

        FakeServer server;
        ASSERT_TRUE(
            ClientTests::WaitUntil([&] { return server.Opens().size() == 1 && server.Clients().size() == 2; }));
        EXPECT_EQ(server.Opens()[0].id, connection->ClientId());
        EXPECT_EQ(launches.load(), 1);
        connection.reset();
        second.reset();
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().empty(); }));
        Platform::SetLaunchHook(nullptr);
    });
}

// A server that never comes leaves connections that do nothing, as the do-nothing
// connection would: the host's calls return at once and Initialize succeeds, so that the
// plug-in works on without the server. The connections built while it was starting share
// its one launch; a later connection starts the server again.
TEST(ServerStart, AServerThatNeverComesLeavesAConnectionThatDoesNothing)
{
    RunInChild([] {
        Testing::TempHomeAndRoot root;
        Process::UnlinkSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId));
        // The launch fails, once the host's calls went on without it.
        std::promise<void> fail;
        std::shared_future<void> failed = fail.get_future().share();
        std::atomic<int> launches{0};
        Platform::SetLaunchHook([&](const std::string&, const std::vector<std::string>&) {
            ++launches;
            failed.wait();
            return false;
        });
        RecordingClient::Config config;
        config.params = 2;
        RecordingClient client(config);
        const auto start = std::chrono::steady_clock::now();
        auto connection = std::make_unique<QuorvelConnection>(&client);
        EXPECT_TRUE(connection->Initialize());
        auto together = std::make_unique<QuorvelConnection>(&client);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        fail.set_value();
        EndQueuedCalls();
        EXPECT_EQ(launches.load(), 1);
        EXPECT_FALSE(together->IsRegistered());
        EXPECT_TRUE(together->Initialize());
        // Once the start failed, a later connection starts again; that failure, when the
        // host's wait sees it, leaves no connection.
        std::unique_ptr<QuorvelConnection> later;
        try {
            later = std::make_unique<QuorvelConnection>(&client);
        } catch (const GeneralError& e) {
            EXPECT_STREQ(e.what(), "Can't locate server");
        }
        EndQueuedCalls();
        EXPECT_EQ(launches.load(), 2);
        EXPECT_FALSE(connection->IsRegistered());
        EXPECT_TRUE(connection->Initialize());
        connection->Update();
        connection->SendEvent(1, false);
        connection->SetAutoFocus();
        connection.reset();
        together.reset();
        Platform::SetLaunchHook(nullptr);
    });
}
