// The server's client proxies against the test client program in processes of its own:
// a real QuorvelServer object serves the real registry from a thread of this process
// that ticks as the server thread does, and the test asks the proxies on that thread.
#include "common/Folders.h"
#include "Program.h"
#include "server/clients/ServerClient.h"
#include "server/protocol/Messages.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/SharedRecord.h"
#include "server/registry/QuorvelServer.h"
#include "server/protocol/ServerData.h"
#include "midi/Errors.h"
#include "midi/Process.h"
#include "midi/SharedMemory.h"
#include "platform/core/RunLoop.h"
#include "server/protocol/UnixSocket.h"
#include "testing/DeadProcess.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ClientTests::Program;
using Clock = std::chrono::steady_clock;

const Quorvel::GUID kSynthType("{5A1C0C3E-7E57-4C1E-9A2B-0000000000AA}");

// The server object on a thread of its own. Each tick, as the server thread's: the run
// loop until idle (the client sockets), then one registry request and every client's
// messages; then the calls the test queued. Everything is destroyed on that thread.
class LiveServer {
public:
    LiveServer()
    {
        std::promise<std::string> started;
        auto ready = started.get_future();
        m_Thread = std::thread([this, &started] { Run(started); });
        m_StartError = ready.get();
        if (m_StartError.empty())
            m_Registry = static_cast<ServerData*>(
                Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId), sizeof(ServerData), false));
    }
    ~LiveServer()
    {
        m_Stop = true;
        m_Thread.join();
        if (m_Registry)
            munmap(m_Registry, sizeof(ServerData));
    }

    // Empty when the server object serves the registry.
    const std::string& StartError() const { return m_StartError; }

    // Runs fn on the server thread after a tick and returns its result.
    template <class F>
    auto Call(F fn) -> decltype(fn(std::declval<QuorvelServer&>()))
    {
        using R = decltype(fn(std::declval<QuorvelServer&>()));
        auto task = std::make_shared<std::packaged_task<R()>>([this, fn] { return fn(*m_Server); });
        auto result = task->get_future();
        {
            std::lock_guard hold(m_Lock);
            m_Calls.push_back([task] { (*task)(); });
        }
        return result.get();
    }

    // Waits until done holds on the server thread; false after the watchdog's seconds.
    bool WaitFor(const std::function<bool(QuorvelServer&)>& done, int watchdogSeconds = 30)
    {
        return Testing::WaitUntil([&] { return Call([&](QuorvelServer& server) { return done(server); }); },
                                  std::chrono::seconds(watchdogSeconds), std::chrono::milliseconds(0));
    }

    long Ticks() const { return m_Ticks.load(); }
    // The longest tick (the run loop's sockets and the server's work) since the reset.
    long LongestTickMs() const { return m_LongestTickMs.load(); }
    void ResetLongestTick() { m_LongestTickMs = 0; }

    // The registry as every process maps it.
    ServerData& Registry() { return *m_Registry; }

    // The slot of the client whose process is process, or null.
    ClientData* SlotOf(int process)
    {
        for (ClientData& slot : m_Registry->clients)
            if (AtomicLoad(slot.id) >= 0 && AtomicLoad(slot.processId) == process)
                return &slot;
        return nullptr;
    }
    // Its proxy, or null. Server thread.
    ServerClient* ClientOf(QuorvelServer& server, int process)
    {
        const ClientData* slot = SlotOf(process);
        return slot ? server.GetClientByID(AtomicLoad(slot->id)) : nullptr;
    }

private:
    void Run(std::promise<std::string>& started)
    {
        if (!Start(started))
            return;
        Platform::RunLoop& loop = Platform::RunLoop::Current();
        while (!m_Stop) {
            const auto start = Clock::now();
            while (loop.RunOnce(0)) {
            }
            m_Server->ProcessClientEvents(5);
            const long tookMs =
                long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            if (tookMs > m_LongestTickMs.load())
                m_LongestTickMs = tookMs;
            ++m_Ticks;
            std::vector<std::function<void()>> calls;
            {
                std::lock_guard hold(m_Lock);
                calls.swap(m_Calls);
            }
            for (auto& call : calls)
                call();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_Server->CloseAllClients();
        m_Server.reset();
    }

    // A server of an earlier test of this program may still hold the registry for a while.
    bool Start(std::promise<std::string>& started)
    {
        try {
            m_Server = Testing::RetryWhileBusy<ServerRunningError>([] { return std::make_unique<QuorvelServer>(); },
                                                                   std::chrono::seconds(30));
            started.set_value("");
            return true;
        } catch (const std::exception& e) {
            started.set_value(e.what());
            return false;
        }
    }

    std::unique_ptr<QuorvelServer> m_Server;
    ServerData* m_Registry = nullptr;
    std::thread m_Thread;
    std::string m_StartError;
    std::atomic<bool> m_Stop{false};
    std::atomic<long> m_Ticks{0};
    std::atomic<long> m_LongestTickMs{0};
    std::mutex m_Lock;
    std::vector<std::function<void()>> m_Calls;
};

// The test client program with the staged client library and a home of its own.
class TestClients {
public:
    std::unique_ptr<Program> Start(const std::vector<std::string>& args)
    {
        return std::make_unique<Program>(TEST_CLIENT_PROGRAM, args, m_Home.Path(), QUORVEL_TEST_STAGE_ROOT);
    }

private:
    Testing::TempFolder m_Home;
};

// Raises one registry request as the client library does and waits for its answer;
// the result byte (0 success), or -1 when no answer came.
int Call(ServerData& registry, std::uint8_t& request, int caller)
{
    AtomicStore(registry.result, 0);
    AtomicStore(registry.callerId, caller);
    AtomicStore(request, 1);
    if (!Testing::WaitUntil([&] { return AtomicLoad(request) == 0; }))
        return -1;
    return AtomicLoad(registry.result);
}

// A client spoken in registry bytes and raw sockets: its own socket, which the server's
// writer connects to, and a child process that connects to the server's socket as the
// client's process (so the server sees it come and go).
struct RawClientProcess {
    int id = -1;
    int process = -1;
    int listener = -1;
    int connection = -1;
    std::vector<unsigned char> pending;
    std::vector<int> described;  // the description requests' indices, in order

    ~RawClientProcess()
    {
        // Also when the test ended early: no child is left waiting.
        if (process > 0 && kill(process, SIGKILL) == 0)
            waitpid(process, nullptr, 0);
        for (const int fd : {listener, connection})
            if (fd >= 0)
                close(fd);
    }
    // Takes what came and parses the whole frames.
    void Read()
    {
        if (connection < 0)
            connection = UnixSocket::Accept(listener);
        unsigned char piece[4096];
        ssize_t count;
        while (connection >= 0 && (count = recv(connection, piece, sizeof piece, MSG_DONTWAIT)) > 0)
            pending.insert(pending.end(), piece, piece + count);
        std::size_t at = 0;
        while (pending.size() - at >= 2 && pending.size() - at >= 2u + pending[at + 1]) {
            if (pending[at] == ParamInfoRequest::kType && pending[at + 1] == sizeof(ParamInfoRequest)) {
                ParamInfoRequest request;
                std::memcpy(&request, &pending[at + 2], sizeof request);
                described.push_back(request.index);
            }
            at += 2u + pending[at + 1];
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
    }
};

class ClientProxyProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(server.StartError(), "") << "the registry stayed taken"; }

    // Waits until the client's proxy is open and knows every parameter's name.
    ServerClient* WaitUntilDescribed(const Program& client, int parameters)
    {
        const int process = client.Pid();
        EXPECT_TRUE(server.WaitFor([&](QuorvelServer& s) {
            ServerClient* proxy = server.ClientOf(s, process);
            if (!proxy || !proxy->IsOpen())
                return false;
            for (int i = 0; i < parameters; ++i)
                if (proxy->GetParameterName(i).empty())
                    return false;
            return true;
        })) << client.Output();
        return server.Call([&](QuorvelServer& s) { return server.ClientOf(s, process); });
    }

    // Turns the knob of the client's first parameter a few times: each value reaches the
    // client's process within its usual time.
    void ExpectKnobTurnsArrive(Program& client, ServerClient* proxy)
    {
        const struct {
            float value;
            const char* line;
        } turns[] = {{0.125f, "set 0 0.125"}, {0.25f, "set 0 0.25"}, {0.375f, "set 0 0.375"}, {0.5f, "set 0 0.5"}};
        for (const auto& turn : turns) {
            const auto sent = Clock::now();
            server.Call([&](QuorvelServer&) { return proxy->SetParameterValue(0, turn.value, 0, false); });
            EXPECT_EQ(client.ReadUntil("set 0"), turn.line) << client.Output();
            EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2)) << turn.line;
        }
    }

    LiveServer server;
    TestClients clients;
};

} // namespace

TEST_F(ClientProxyProcess, AClientAppearsWithItsNamesAndParametersAndValuesFlowBothWays)
{
    auto client = clients.Start({"--name", "Synth One", "--mfr", "Maker", "--type", "Instrument", "--param-names",
                                 "  Cut   off ,Resonance,Drive", "--params", "3", "--guid", kSynthType.ToString()});
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    ServerClient* proxy = WaitUntilDescribed(*client, 3);
    ASSERT_NE(proxy, nullptr);

    struct Seen {
        std::string name, mfr, type, file;
        int parameters;
        Quorvel::GUID guid;
        bool shown, connected;
        std::vector<std::string> names;
        std::vector<int> ranges;
    };
    const Seen seen = server.Call([&](QuorvelServer&) {
        Seen s{proxy->GetClientName(), proxy->GetMfrName(), proxy->GetTypeName(), proxy->GetFileName(),
               proxy->GetNumParameters(), proxy->GetUniqueID(), proxy->ShouldShowInBrowser(),
               ServerClient::IsConnected(kSynthType), {}, {}};
        for (int i = 0; i < 3; ++i) {
            s.names.push_back(proxy->GetParameterName(i));
            const Quorvel::ParamInfo& info = proxy->GetParameter(i).info;
            s.ranges.insert(s.ranges.end(), {info.min, info.max, info.step});
        }
        return s;
    });
    EXPECT_EQ(seen.name, "Synth One");
    EXPECT_EQ(seen.mfr, "Maker");
    EXPECT_EQ(seen.type, "Instrument");
    EXPECT_EQ(seen.file, "Synth One");
    EXPECT_EQ(seen.parameters, 3);
    EXPECT_EQ(seen.guid, kSynthType);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.connected);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"Cut off", "Resonance", "Drive"})) << "names trimmed";
    EXPECT_EQ(seen.ranges, (std::vector<int>{0, 100, 0, 0, 100, 0, 0, 100, 0}));

    // The main thread's view of the client list, read while the server thread ticks.
    const auto infos = server.Call([](QuorvelServer& s) { return s.GetAllClientInfo(); });
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].clientName, "Synth One");
    EXPECT_EQ(infos[0].numParameters, 3);

    // A value the server sets reaches the client, whose echo fills the cache.
    EXPECT_TRUE(server.Call([&](QuorvelServer&) { return proxy->SetParameterValue(1, 0.5f, 0, false); }));
    EXPECT_EQ(client->ReadUntil("set"), "set 1 0.5");

    // A change in the client reaches the server with its text.
    client->WriteLine("param 2 0.25");
    EXPECT_TRUE(server.WaitFor([&](QuorvelServer&) {
        const ParamState& p = proxy->GetParameter(2);
        return p.valid && p.value == 0.25f && std::string(p.text) == "0.25";
    })) << client->Output();
    Quorvel::ParamInfo learned;
    EXPECT_EQ(server.Call([&](QuorvelServer&) { return proxy->GetLearnParameter(learned); }), 2);
    EXPECT_STREQ(learned.name, "Drive");

    // A value the server does not know yet is asked for and answered.
    char text[ParamState::kMaxText + 1] = {};
    EXPECT_TRUE(server.WaitFor([&](QuorvelServer&) { return proxy->GetParameterValueString(0, text); }));
    EXPECT_STREQ(text, "0.00");

    // A touch and its release.
    server.Call([&](QuorvelServer&) {
        proxy->TouchParameter(0, true, 0, false);
        return 0;
    });
    EXPECT_EQ(client->ReadUntil("touch"), "touch 0 1");
    server.Call([&](QuorvelServer&) {
        proxy->TouchParameter(0, false, 0, false);
        return 0;
    });
    EXPECT_EQ(client->ReadUntil("touch"), "touch 0 0");

    client->WriteLine("quit");
    EXPECT_EQ(client->WaitForExit(), 0) << client->Output();
    EXPECT_TRUE(server.WaitFor([&](QuorvelServer& s) { return server.ClientOf(s, client->Pid()) == nullptr; }));
    EXPECT_FALSE(server.Call([](QuorvelServer&) { return ServerClient::IsConnected(kSynthType); }));
    EXPECT_EQ(AtomicLoad(server.Registry().numClients), 0);
}

TEST_F(ClientProxyProcess, AKilledClientIsRemovedWithinTheLivenessInterval)
{
    auto client = clients.Start({"--name", "Doomed", "--params", "2"});
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    ServerClient* proxy = WaitUntilDescribed(*client, 2);
    ASSERT_NE(proxy, nullptr);
    const int process = client->Pid();
    ClientData* slot = server.SlotOf(process);
    ASSERT_NE(slot, nullptr);
    const std::string socketPath = ReadQueuePath(slot->serverQueue);

    kill(process, SIGKILL);
    client->WaitForExit();  // reaped: the process is gone, not a zombie
    const long killedAt = server.Ticks();
    ASSERT_TRUE(server.WaitFor([&](QuorvelServer& s) { return server.ClientOf(s, process) == nullptr; }));
    EXPECT_LE(server.Ticks() - killedAt, 12) << "found on the next liveness test";
    EXPECT_EQ(AtomicLoad(server.Registry().numClients), 0);
    EXPECT_EQ(AtomicLoad(slot->id), -1);
    EXPECT_NE(access(socketPath.c_str(), F_OK), 0) << "its socket file went with it";
}

TEST_F(ClientProxyProcess, AClientThatStopsReadingNeverHoldsUpTheServerAndGoesWhenItsBacklogOverflows)
{
    // A host that loads a plug-in of 2048 parameters and then leaves it alone.
    auto stalled = clients.Start({"--name", "Stalled", "--params", "2048"});
    ASSERT_EQ(stalled->ReadUntil("initialize"), "initialize 1") << stalled->Output();
    stalled->WriteLine("stall 120000");
    ASSERT_EQ(stalled->ReadUntil("stalling"), "stalling");
    const int stalledProcess = stalled->Pid();
    auto good = clients.Start({"--name", "Good", "--params", "2"});
    ASSERT_EQ(good->ReadUntil("initialize"), "initialize 1") << good->Output();
    ServerClient* proxy = WaitUntilDescribed(*good, 2);
    ASSERT_NE(proxy, nullptr);
    server.ResetLongestTick();

    // The good client's knob turns come through, turn after turn.
    ExpectKnobTurnsArrive(*good, proxy);
    // Knob turns for the stalled client wait for it, up to the bound; then it is dropped.
    const int accepted = server.Call([&](QuorvelServer& s) {
        ServerClient* client = server.ClientOf(s, stalledProcess);
        int count = 0;
        // Each turn touched first: a value that follows a touch cannot give way to a newer
        // one, so the turns pile up.
        while (client && count < 1000000) {
            client->TouchParameter(count % 2048, true, 0, false);
            if (!client->SetParameterValue(count % 2048, 0.5f, 0, false))
                break;
            ++count;
        }
        return count;
    });
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 1000000);
    ASSERT_TRUE(server.WaitFor([&](QuorvelServer& s) { return server.ClientOf(s, stalledProcess) == nullptr; }));
    EXPECT_NE(server.Call([&](QuorvelServer& s) { return server.ClientOf(s, good->Pid()); }), nullptr);
    EXPECT_LT(server.LongestTickMs(), 1000) << "no tick waited on the stalled client's socket";

    kill(stalledProcess, SIGKILL);
    stalled->WaitForExit();
    good->WriteLine("quit");
    EXPECT_EQ(good->WaitForExit(), 0);
}

TEST_F(ClientProxyProcess, TwoHundredFiftyThreeClientsFillTheRegistryAndThe254thIsRefused)
{
    // 252 clients through the registry's bytes, as the client library raises its add
    // requests, each with this process as its own; no client process runs meanwhile.
    ServerData& registry = server.Registry();
    for (int i = 0; i < 252; ++i) {
        const int id = AtomicLoad(registry.nextClientId);
        AtomicStore(registry.result, 0);
        AtomicStore(registry.addRequest, 1);
        Testing::WaitUntil([&] { return AtomicLoad(registry.addRequest) == 0; }, std::chrono::seconds(10));
        ASSERT_EQ(AtomicLoad(registry.addRequest), 0) << i;
        ASSERT_EQ(AtomicLoad(registry.result), 0) << i;
        for (ClientData& slot : registry.clients)
            if (AtomicLoad(slot.id) == id)
                AtomicStore(slot.processId, getpid());
    }

    auto last = clients.Start({"--name", "Last", "--params", "1"});
    ASSERT_EQ(last->ReadUntil("initialize"), "initialize 1") << last->Output();
    EXPECT_EQ(AtomicLoad(registry.numClients), 253);
    ASSERT_NE(WaitUntilDescribed(*last, 1), nullptr);

    auto refused = clients.Start({"--name", "One Too Many", "--params", "1"});
    // Refused: the program runs on with the do-nothing connection.
    EXPECT_EQ(refused->ReadUntil("status"), "status 4") << refused->Output();
    refused->WriteLine("quit");
    EXPECT_EQ(refused->WaitForExit(), 0);
    EXPECT_EQ(AtomicLoad(registry.numClients), 253);
    EXPECT_EQ(server.Call([](QuorvelServer& s) { return s.GetNumActiveClients(); }), 1)
        << "only the real client has parameters";

    last->WriteLine("quit");
    EXPECT_EQ(last->WaitForExit(), 0);
    EXPECT_TRUE(server.WaitFor([&](QuorvelServer&) { return AtomicLoad(server.Registry().numClients) == 252; }));
}

// This process's resident memory in bytes.
std::size_t ResidentBytes()
{
    std::size_t size = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%zu %zu", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

TEST_F(ClientProxyProcess, AFullRegistryOfClientsOf2048ParametersAllGetEveryDescriptionAndGoTogether)
{
    const std::size_t residentAtStart = ResidentBytes();
    // One host process with a client in every slot: registered in registry bytes, each
    // with a socket of its own that the server's writer connects to, and the host's
    // connection to each server socket made by a child process (so the server sees the
    // host come and go).
    ServerData& registry = server.Registry();
    std::vector<std::unique_ptr<RawClientProcess>> all;
    std::vector<ClientData*> slots;
    std::vector<std::string> serverPaths;
    for (int i = 0; i < kMaxClients; ++i) {
        auto client = std::make_unique<RawClientProcess>();
        client->id = AtomicLoad(registry.nextClientId);
        ASSERT_EQ(Call(registry, registry.addRequest, -1), 0) << i;
        ClientData* slot = nullptr;
        for (ClientData& s : registry.clients)
            if (AtomicLoad(s.id) == client->id)
                slot = &s;
        ASSERT_NE(slot, nullptr) << i;
        const std::string path = NewSocketPath();
        client->listener = UnixSocket::Listen(path);
        ASSERT_GE(client->listener, 0);
        WriteQueuePath(slot->clientQueue, path);
        serverPaths.push_back(ReadQueuePath(slot->serverQueue));
        slots.push_back(slot);
        all.push_back(std::move(client));
    }
    EXPECT_EQ(Call(registry, registry.addRequest, -1), 1) << "the 254th is refused";
    EXPECT_EQ(AtomicLoad(registry.numClients), kMaxClients);

    RawClientProcess host;  // kills and reaps the host also when the test ends early
    host.process = Testing::LivePeerOf(serverPaths);
    ASSERT_GT(host.process, 0);
    for (int i = 0; i < kMaxClients; ++i) {
        ClientData* slot = slots[std::size_t(i)];
        AtomicStore(slot->processId, host.process);
        AtomicStore(slot->numParameters, ServerClient::kMaxParameters);
        WriteSharedText(slot->name, sizeof slot->name, "Client " + std::to_string(i));
        ASSERT_EQ(Call(registry, registry.openRequest, all[std::size_t(i)]->id), 0) << i;
    }

    // Every client reads everything the server sent it, in order.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (bool done = false; !done && Clock::now() < deadline;) {
        done = true;
        for (auto& client : all) {
            client->Read();
            done = done && client->described.size() >= std::size_t(ServerClient::kMaxParameters);
        }
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<int> every(ServerClient::kMaxParameters);
    for (int i = 0; i < ServerClient::kMaxParameters; ++i)
        every[std::size_t(i)] = i;
    for (const auto& client : all)
        ASSERT_EQ(client->described, every) << "client " << client->id;

    // The host dies: every slot is freed.
    all.clear();
    const std::size_t residentServing = ResidentBytes();
    kill(host.process, SIGKILL);
    waitpid(host.process, nullptr, 0);
    host.process = -1;
    EXPECT_TRUE(server.WaitFor([&](QuorvelServer&) { return AtomicLoad(registry.numClients) == 0; }));
    for (const ClientData& slot : registry.clients)
        EXPECT_EQ(AtomicLoad(slot.id), -1);

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps freed memory in quarantine on purpose.
    (void)residentAtStart;
    (void)residentServing;
#else
    // What they held goes back to the system once they have all gone.
    const auto limit = residentAtStart + residentAtStart / 5;
    const auto givenBack = Clock::now() + std::chrono::milliseconds(QuorvelServer::kGiveBackAfterMs + 5000);
    while (ResidentBytes() > limit && Clock::now() < givenBack)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(ResidentBytes(), limit) << "at the start " << residentAtStart << ", serving " << residentServing;
#endif
}

TEST_F(ClientProxyProcess, AClientThatFloodsIsReadInBoundedBitesWhileTheOthersAreServed)
{
    auto good = clients.Start({"--name", "Good", "--params", "2"});
    ASSERT_EQ(good->ReadUntil("initialize"), "initialize 1") << good->Output();
    ServerClient* proxy = WaitUntilDescribed(*good, 2);
    ASSERT_NE(proxy, nullptr);

    // The flooding client, registered in registry bytes, as this process.
    ServerData& registry = server.Registry();
    RawClientProcess flood;
    flood.id = AtomicLoad(registry.nextClientId);
    ASSERT_EQ(Call(registry, registry.addRequest, -1), 0);
    ClientData* slot = nullptr;
    for (ClientData& s : registry.clients)
        if (AtomicLoad(s.id) == flood.id)
            slot = &s;
    ASSERT_NE(slot, nullptr);
    const std::string path = NewSocketPath();
    flood.listener = UnixSocket::Listen(path);
    WriteQueuePath(slot->clientQueue, path);
    AtomicStore(slot->processId, getpid());
    AtomicStore(slot->numParameters, 4);
    ASSERT_EQ(Call(registry, registry.openRequest, flood.id), 0);
    const int socket = UnixSocket::Connect(ReadQueuePath(slot->serverQueue));
    ASSERT_GE(socket, 0);

    // Valid reports, frames of a type nobody reads and empty frames, as fast as it can.
    std::vector<unsigned char> burst;
    for (int i = 0; i < 1000; ++i) {
        ParamEvent event;
        event.index = i % 4;
        event.value = 0.5f;
        burst.insert(burst.end(), {ParamEvent::kType, std::uint8_t(sizeof event)});
        const auto* bytes = reinterpret_cast<const unsigned char*>(&event);
        burst.insert(burst.end(), bytes, bytes + sizeof event);
        burst.insert(burst.end(), {200, 3, 1, 2, 3, 7, 0});
    }
    server.ResetLongestTick();
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread flooder([&] {
        while (!stop) {
            const long count = UnixSocket::SendSome(socket, burst.data(), burst.size());
            if (count < 0)
                break;
            sent += count;
            if (count < long(burst.size()))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ExpectKnobTurnsArrive(*good, proxy);
    stop = true;
    flooder.join();
    close(socket);
    EXPECT_GT(sent.load(), 0);
    EXPECT_LT(server.LongestTickMs(), 1000) << "after " << sent.load() << " bytes";
    good->WriteLine("quit");
    EXPECT_EQ(good->WaitForExit(), 0);
}
