// TCP listening and streams on the run loop, against a real peer on loopback, and the
// record of published services. Publishing through a real Avahi daemon is tested end to
// end in tests/DiscoveryEndToEndTest.cpp.
#include "platform/core/RunLoop.h"
#include "platform/net/AvahiPublisher.h"
#include "platform/net/AvahiRunLoopPoll.h"
#include "platform/net/NetService.h"
#include "platform/net/SocketStreams.h"
#include "platform/net/TcpListener.h"
#include "testing/FakeClock.h"
#include "testing/RunLoopUntil.h"
#include "testing/TempFolder.h"
#include "testing/TcpPeer.h"

#include <avahi-common/watch.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace {

using namespace Platform;
using Bytes = std::vector<std::uint8_t>;

// A listener on loopback that keeps what it accepts.
class Net : public ::testing::Test {
protected:
    void SetUp() override
    {
        TcpListener::BindLoopbackForTesting(true);
        listener = TcpListener::Create([this](int socket, const Bytes& address) {
            accepted.push_back(socket);
            addresses.push_back(address);
        });
        ASSERT_TRUE(listener);
        ASSERT_GT(listener->Port(), 0);
    }
    void TearDown() override
    {
        listener.reset();
        TcpListener::BindLoopbackForTesting(false);
    }

    // A connection accepted, with its streams scheduled here.
    void Accept(Testing::TcpPeer& peer)
    {
        ASSERT_TRUE(peer.Connected());
        const std::size_t before = accepted.size();
        ASSERT_TRUE(Testing::RunLoopUntil([&] { return accepted.size() > before; }));
        ASSERT_TRUE(CreateSocketStreams(accepted.back(), &read, &write));
        read->SetShouldCloseNativeSocket(true);
        write->SetShouldCloseNativeSocket(true);
        read->SetClient(kStreamHasBytesAvailable | kStreamEndEncountered | kStreamErrorOccurred, [this](int event) {
            events.push_back(event);
            if (event == kStreamHasBytesAvailable) {
                std::uint8_t buffer[1024];
                const long n = read->Read(buffer, sizeof buffer);
                reads.push_back(n);
                received.insert(received.end(), buffer, buffer + std::max(n, 0L));
            }
        });
        read->Schedule();
        ASSERT_TRUE(read->Open());
        ASSERT_TRUE(write->Open());
    }

    std::unique_ptr<TcpListener> listener;
    std::vector<int> accepted;
    std::vector<Bytes> addresses;
    std::shared_ptr<ReadStream> read;
    std::shared_ptr<WriteStream> write;
    std::vector<int> events;
    std::vector<long> reads;
    Bytes received;
};

TEST_F(Net, AcceptedPeersComeWithTheirAddress)
{
    Testing::TcpPeer peer(listener->Port());
    Accept(peer);
    ASSERT_EQ(addresses.size(), 1u);
    ASSERT_GE(addresses[0].size(), sizeof(sockaddr_in));
    const auto* in = reinterpret_cast<const sockaddr_in*>(addresses[0].data());
    EXPECT_EQ(in->sin_family, AF_INET);
    EXPECT_EQ(ntohl(in->sin_addr.s_addr), INADDR_LOOPBACK);
}

// Connections waiting in the listen queue, not yet accepted.
std::vector<std::unique_ptr<Testing::TcpPeer>> Waiting(int port, int count)
{
    std::vector<std::unique_ptr<Testing::TcpPeer>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<Testing::TcpPeer>(port));
        EXPECT_TRUE(peers.back()->Connected());
    }
    return peers;
}

// Items the loop handles before it has nothing ready, counting to `most` at most.
int HandledUntilIdle(int most)
{
    int handled = 0;
    while (handled < most && RunLoop::Current().RunOnce(0))
        ++handled;
    return handled;
}

TEST_F(Net, OutOfDescriptorsTheListenerRestsInsteadOfKeepingTheLoopBusy)
{
    const auto peers = Waiting(listener->Port(), 3);
    // Out of descriptors (or memory): an accept fails, and the connections stay queued
    // with the socket readable. The real shortage is met by the server's process test;
    // here the sanitizers need descriptors of their own.
    for (const int error : {EMFILE, ENFILE, ENOBUFS, ENOMEM}) {
        TcpListener::FailAcceptsForTesting(error, 1000);
        EXPECT_LE(HandledUntilIdle(100), 1) << error;
        // After its rest it tries again, and rests again.
        Testing::RunLoopFor(2 * TcpListener::kExhaustedRestMs + 50);
        EXPECT_TRUE(accepted.empty()) << error;
    }
    TcpListener::FailAcceptsForTesting(0, 0);
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return accepted.size() == 3; })) << "taken once descriptors are free";
}

TEST_F(Net, AFloodIsTakenInBatchesWithRestsBetween)
{
    const auto peers = Waiting(listener->Port(), 2 * TcpListener::kAcceptBatch + 3);
    // Each turn of the loop takes one batch at most (counted per turn: how long a turn
    // takes on a loaded machine decides when the rest ends, not how much is taken).
    ASSERT_TRUE(RunLoop::Current().RunOnce(0));
    EXPECT_EQ(accepted.size(), std::size_t(TcpListener::kAcceptBatch));
    std::size_t before = accepted.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (accepted.size() < peers.size() && std::chrono::steady_clock::now() < deadline) {
        RunLoop::Current().RunOnce(100);
        EXPECT_LE(accepted.size() - before, std::size_t(TcpListener::kAcceptBatch));
        before = accepted.size();
    }
    EXPECT_EQ(accepted.size(), peers.size());
}

TEST_F(Net, BytesWaitingAreReadOverAsManyCallbacksAsTheClientNeeds)
{
    Testing::TcpPeer peer(listener->Port());
    Accept(peer);
    ASSERT_TRUE(peer.Send(Bytes(1500, 0x42)));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return received.size() == 1500; }));
    EXPECT_EQ(reads, (std::vector<long>{1024, 476}));
    EXPECT_EQ(RunLoop::Current().RunUntilIdle(), 0);
}

TEST_F(Net, TheEndOfTheStreamAndAResetComeOnce)
{
    Testing::TcpPeer polite(listener->Port());
    Accept(polite);
    polite.Close();
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return !events.empty(); }));
    Testing::RunLoopFor(20);
    EXPECT_EQ(events, std::vector<int>{kStreamEndEncountered});

    events.clear();
    Testing::TcpPeer rude(listener->Port());
    Accept(rude);
    rude.Reset();
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return !events.empty(); }));
    Testing::RunLoopFor(20);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_NE(events[0], kStreamHasBytesAvailable);
}

TEST_F(Net, WritesGoOutAndTheSocketClosesWithTheStreams)
{
    Testing::TcpPeer peer(listener->Port());
    Accept(peer);
    EXPECT_TRUE(write->CanAcceptBytes());
    EXPECT_EQ(write->Write(Bytes{0x90, 0x3C, 0x40}.data(), 3), 3);
    EXPECT_EQ(peer.Receive(3), (Bytes{0x90, 0x3C, 0x40}));
    write->Close();
    EXPECT_FALSE(write->CanAcceptBytes());
    EXPECT_EQ(write->Write(Bytes{1}.data(), 1), -1);
    read.reset();
    write.reset();
    EXPECT_TRUE(peer.ClosedByOtherSide());
}

TEST_F(Net, APeerThatReadsNothingStopsTheWrites)
{
    Testing::TcpPeer peer(listener->Port());
    peer.ShrinkReceiveBuffer();
    Accept(peer);
    const Bytes block(65536, 0);
    long total = 0;
    while (write->CanAcceptBytes() && total < (64 << 20))
        total += std::max(write->Write(block.data(), long(block.size())), 0L);
    EXPECT_FALSE(write->CanAcceptBytes());
    EXPECT_LT(total, 64 << 20);
}

TEST(NetListener, ABindThatFailsGivesNoListener)
{
    TcpListener::FailBindForTesting(true);
    EXPECT_EQ(TcpListener::Create(nullptr), nullptr);
    TcpListener::FailBindForTesting(false);
    EXPECT_NE(TcpListener::Create(nullptr), nullptr);
}

TEST(NetStreams, PairsThatCannotBeMadeLeaveTheSocketToTheCaller)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::shared_ptr<ReadStream> read;
    std::shared_ptr<WriteStream> write;
    FailSocketStreamsForTesting(1);
    EXPECT_FALSE(CreateSocketStreams(fds[0], &read, &write));
    EXPECT_FALSE(read || write);
    EXPECT_FALSE(CreateSocketStreams(-1, &read, &write));
    EXPECT_TRUE(CreateSocketStreams(fds[0], &read, &write));
    read.reset();
    write.reset();
    EXPECT_EQ(close(fds[0]), 0);  // nobody asked the streams to close it
    close(fds[1]);
}

TEST(NetServices, RegistrationsAreRecordedUntilCancelled)
{
    {
        NetService service("", "_quorvel3._tcp", "", 5004);
        EXPECT_TRUE(NetService::Published().empty());
        EXPECT_TRUE(service.Register());
        EXPECT_EQ(NetService::Published(), (std::vector<NetService::Record>{{"", "_quorvel3._tcp", "", 5004}}));
        service.Cancel();
        EXPECT_TRUE(NetService::Published().empty());
        service.Register();
    }
    EXPECT_TRUE(NetService::Published().empty());
}

TEST(NetServices, WithoutASystemBusTheServiceIsSaidNotPublishedOnceWhileItTriesAgain)
{
    Testing::TempFolder folder;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder / "no-bus").c_str(), 1);
    Testing::FakeClock clock;
    std::vector<std::string> told;
    {
        NetService service("", "_quorvel3._tcp", "", 5004);
        service.SetStatusHandler([&](bool published, const std::string& why) {
            told.push_back((published ? "published: " : "not published: ") + why);
        });
        ASSERT_TRUE(service.Register());
        EXPECT_TRUE(told.empty()) << "told from the run loop, not inside Register";
        for (int tries = 0; tries < 3; ++tries) {
            RunLoop::Current().RunUntilIdle();
            clock.AdvanceMs(AvahiPublisher::kRetryMs);
        }
        RunLoop::Current().RunUntilIdle();
    }
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("not published: the D-Bus system bus cannot be reached"), std::string::npos) << told[0];
}

// Avahi's watches and timeouts on the run loop: a watch reports what happened and may be
// freed from its own callback; a timeout fires once at its time unless moved or freed.
TEST(AvahiRunLoopPoll, WatchesAndTimeoutsRunOnTheLoop)
{
    Testing::FakeClock clock;
    AvahiRunLoopPoll adapter;
    const AvahiPoll* api = adapter.Get();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);

    struct Seen {
        const AvahiPoll* api;
        std::vector<int> events;
        int fired = 0;
    } seen{api, {}, 0};
    AvahiWatch* reading = api->watch_new(
        api, fds[0], AVAHI_WATCH_IN,
        [](AvahiWatch* w, int, AvahiWatchEvent event, void* context) {
            auto* seen = static_cast<Seen*>(context);
            seen->events.push_back(event);
            EXPECT_EQ(seen->api->watch_get_events(w), event);
            seen->api->watch_free(w);
        },
        &seen);
    ASSERT_NE(reading, nullptr);
    RunLoop::Current().RunUntilIdle();
    EXPECT_TRUE(seen.events.empty()) << "nothing to read yet";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    RunLoop::Current().RunUntilIdle();
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(seen.events, std::vector<int>{AVAHI_WATCH_IN}) << "freed in its callback, the watch is gone";

    auto fire = [](AvahiTimeout*, void* context) { ++static_cast<Seen*>(context)->fired; };
    timeval when{};
    gettimeofday(&when, nullptr);
    when.tv_sec += 2;
    AvahiTimeout* timeout = api->timeout_new(api, &when, fire, &seen);
    AvahiTimeout* never = api->timeout_new(api, &when, fire, &seen);
    api->timeout_update(never, nullptr);
    clock.AdvanceMs(1000);
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(seen.fired, 0);
    clock.AdvanceMs(1100);
    RunLoop::Current().RunUntilIdle();
    clock.AdvanceMs(5000);
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(seen.fired, 1);
    api->timeout_free(timeout);
    api->timeout_free(never);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
