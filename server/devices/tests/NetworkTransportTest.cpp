// The phone app's network transport against real TCP peers on loopback: the listener
// and its published service, peers becoming device instances, their byte streams both
// ways, and peers ending, resetting, reconnecting and stalling.
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/MidiDeviceChange.h"
#include "platform/core/RunLoop.h"
#include "platform/net/NetService.h"
#include "platform/net/SocketStreams.h"
#include "platform/net/TcpListener.h"
#include "platform/ui/Alert.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/NetworkDeviceOSX.h"
#include "server/devices/iPhoneClass.h"
#include "testing/FakeClock.h"
#include "testing/MidiTestPorts.h"
#include "testing/RunLoopUntil.h"
#include "testing/TcpPeer.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Testing::TcpPeer;

// Bytes the allocator has handed out and not had back; 0 under the address sanitizer,
// whose allocator does not say.
std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Connecting a peer already counts as a change, so the tests compare calls with a value noted just
// before the step they look at, not with a fixed number.
struct Listener : MIDI::IDeviceChangeNotify {
    int calls = 0;
    void OnDeviceChangeMessage() override { ++calls; }
};

class NetworkTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The address to bind is chosen when the listener is opened, so this has to come before
        // Network::Open().
        Platform::TcpListener::BindLoopbackForTesting(true);
        Network::Open(&listener);
        const auto published = Platform::NetService::Published();
        // A fatal failure in SetUp() makes the framework skip the test body, so no test runs with
        // port still 0.
        ASSERT_EQ(published.size(), 1u);
        port = published[0].port;
    }
    void TearDown() override
    {
        // The instances hold the ports of their peers and are let go before the transport closes,
        // so that nothing of one test reaches into the next.
        instances.clear();
        Network::Close();
        Platform::TcpListener::BindLoopbackForTesting(false);
    }

    // A peer connected and accepted.
    std::unique_ptr<TcpPeer> Connect(const std::string& source = "")
    {
        auto peer = std::make_unique<TcpPeer>(port, source);
        EXPECT_TRUE(peer->Connected());
        // Reading the count after connecting is early enough: the system completes the connection
        // by itself, but the transport accepts it when the run loop turns, which happens in the
        // next line.
        const int before = listener.calls;
        EXPECT_TRUE(Testing::RunLoopUntil([&] { return listener.calls > before; }));
        return peer;
    }
    // What the next device scan finds; kept, as the device list keeps its devices' ports.
    std::size_t Scan()
    {
        std::vector<DeviceInstance> found = phone.CreateInstances({});
        // Letting go of an instance disconnects its peer, so what is found is added to the earlier
        // finds. The number returned counts the new ones alone.
        instances.insert(instances.end(), found.begin(), found.end());
        return found.size();
    }
    std::vector<std::string> Events(MIDI::Input& input)
    {
        std::vector<std::string> events;
        while (input.Poll())
            events.push_back(Testing::Hex(Testing::EventBytes(input.Pop())));
        return events;
    }

    Listener listener;
    iPhoneClass phone;
    int port = 0;
    std::vector<DeviceInstance> instances;
};

TEST_F(NetworkTransport, TheListenerIsPublishedForThePhoneApp)
{
    EXPECT_EQ(Platform::NetService::Published(),
              (std::vector<Platform::NetService::Record>{{"", "_quorvel3._tcp", "", port}}));
    EXPECT_GT(port, 0);
    // TearDown() calls Network::Close() once more, so closing a transport that is already closed
    // has to be harmless.
    Network::Close();
    EXPECT_TRUE(Platform::NetService::Published().empty());
    EXPECT_FALSE(TcpPeer(port).Connected());
}

TEST_F(NetworkTransport, ABindThatFailsLeavesTheTransportOffWithoutAWord)
{
    Network::Close();
    Platform::TcpListener::FailBindForTesting(true);
    Network::Open(&listener);
    // The failure is switched off right after the one bind it is meant for, so that later tests
    // can listen again.
    Platform::TcpListener::FailBindForTesting(false);
    EXPECT_TRUE(Platform::NetService::Published().empty());
    EXPECT_EQ(Scan(), 0u);
}

TEST_F(NetworkTransport, EachPeerIsOfferedOnceAndNamedByItsAddress)
{
    // On Linux the whole 127.x.x.x range is loopback, so a test can give its peers different
    // addresses without any network.
    auto peer = Connect("127.0.1.200");
    ASSERT_EQ(Scan(), 1u);
    EXPECT_EQ(Scan(), 0u);
    const DeviceInstance& instance = instances[0];
    EXPECT_EQ(instance.GetAlias(), "Network: 127.0.1.200");
    EXPECT_EQ(&instance.GetClass(), &phone);
    ASSERT_TRUE(instance.GetQuorvelInput() && instance.GetQuorvelOutput());
    EXPECT_TRUE(instance.GetQuorvelOutput()->IsOpen());
    EXPECT_NE(instance.GetQuorvelOutput()->GetDeviceHandle(), 0);
    // The shared handle is what ties the input and the output of one peer together.
    EXPECT_EQ(instance.GetQuorvelInput()->GetPortHandle(), instance.GetQuorvelOutput()->GetDeviceHandle());
}

TEST_F(NetworkTransport, BytesFromThePeerAreAMidiStreamOverAsManyReadsAsItTakes)
{
    auto peer = Connect();
    ASSERT_EQ(Scan(), 1u);
    MIDI::Input& input = *instances[0].GetQuorvelInput();
    // 500 notes: a read of 1024 bytes ends inside a message, which the next completes.
    Bytes notes;
    // The first 1024 bytes hold 341 whole notes and one byte of the next, so the note with index
    // 341 is the one cut in two. Its number is 341 & 0x7F = 85, the 55 expected below.
    for (int i = 0; i < 500; ++i)
        notes.insert(notes.end(), {0x90, std::uint8_t(i & 0x7F), 0x40});
    notes.insert(notes.end(), {0xF0, 0x01, 0x02, 0xF7});
    ASSERT_TRUE(peer->Send(notes));
    // The sysex was sent last, so once it is there the notes before it have arrived too.
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return input.PollSysex(); }));
    const std::vector<std::string> events = Events(input);
    ASSERT_EQ(events.size(), 500u);
    EXPECT_EQ(events[341], "90 55 40");
    EXPECT_EQ(Testing::Hex(input.PopSysex().bytes), "F0 01 02 F7");
}

TEST_F(NetworkTransport, APeerThatSendsWithoutPauseGetsOneReadATick)
{
    auto peer = Connect();
    ASSERT_EQ(Scan(), 1u);
    MIDI::Input& input = *instances[0].GetQuorvelInput();
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    Bytes notes;
    // These 3000 bytes need three reads: 1024 bytes complete 341 notes, 2048 complete 682 and the
    // rest brings 1000. The fourth round expects 1000 again, which shows that nothing is delivered
    // twice.
    for (int i = 0; i < 1000; ++i)
        notes.insert(notes.end(), {0x90, 0x3C, 0x40});
    ASSERT_TRUE(peer->Send(notes));
    ASSERT_TRUE(loop.RunOnce(2000));
    // The device polls its input once a tick; until then the stream rests.
    Testing::RunLoopFor(20);
    std::size_t events = Events(input).size();
    EXPECT_EQ(events, 341u) << "one kilobyte";
    for (std::size_t expected : {682u, 1000u, 1000u}) {
        Testing::RunLoopFor(20);
        events += Events(input).size();
        EXPECT_EQ(events, expected);
    }
}

TEST_F(NetworkTransport, WritesGoOutAtOnceAsPlainBytes)
{
    auto peer = Connect();
    ASSERT_EQ(Scan(), 1u);
    MIDI::Output& output = *instances[0].GetQuorvelOutput();
    // Both data values are larger than a byte, and what lies above the low byte must not reach the
    // peer: 0x101A goes out as 1A and 0x17F as 7F.
    EXPECT_TRUE(output.Write(MIDI::Event{0xB1, 0x101A, 0x17F, 0}));
    EXPECT_EQ(peer->Receive(3), (Bytes{0xB1, 0x1A, 0x7F}));
    Bytes longest(4352, 0x11);
    longest.front() = 0xF0;
    longest.back() = 0xF7;
    MIDI::Sysex message;
    message.bytes = longest;
    EXPECT_TRUE(output.Write(message));
    EXPECT_EQ(peer->Receive(4352), longest);
    // One byte more makes 4353, just past the longest message the output takes, and it is refused
    // instead of being cut.
    message.bytes.insert(message.bytes.begin() + 1, 0x11);
    EXPECT_FALSE(output.Write(message));
}

TEST_F(NetworkTransport, APeerThatEndsOrResetsIsDroppedAndItsPortsClose)
{
    auto polite = Connect("127.0.0.2");
    auto rude = Connect("127.0.0.3");
    ASSERT_EQ(Scan(), 2u);
    const int before = listener.calls;
    polite->Close();
    rude->Reset();
    // The two ways of ending, an orderly close and a reset, must each report one change. The
    // instances are still held, so their ports can be asked afterwards and must say they are
    // closed.
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return listener.calls == before + 2; }));
    for (const DeviceInstance& instance : instances) {
        EXPECT_FALSE(instance.GetQuorvelOutput()->IsOpen());
        EXPECT_FALSE(instance.GetQuorvelInput()->IsOpen());
    }
    EXPECT_EQ(Scan(), 0u);
}

TEST_F(NetworkTransport, APeerThatConnectsAgainReplacesItsEarlierConnection)
{
    // Connect() without a source gives both peers the same address, and the address is what makes
    // the second one a return of the first.
    auto first = Connect();
    ASSERT_EQ(Scan(), 1u);
    auto second = Connect();
    ASSERT_EQ(Scan(), 1u);
    EXPECT_FALSE(instances[0].GetQuorvelOutput()->IsOpen());
    EXPECT_TRUE(instances[1].GetQuorvelOutput()->IsOpen());
    EXPECT_EQ(instances[1].GetAlias(), "Network: 127.0.0.1");
    EXPECT_NE(instances[0].GetQuorvelOutput()->GetDeviceHandle(), instances[1].GetQuorvelOutput()->GetDeviceHandle());

    // The end of the replaced connection finds nothing to drop.
    const int before = listener.calls;
    // The old connection ends after its successor has taken over. Were the end matched by address
    // alone, it would close the new connection and report a change.
    first->Close();
    Testing::RunLoopFor(50);
    EXPECT_EQ(listener.calls, before);
    EXPECT_TRUE(instances[1].GetQuorvelOutput()->IsOpen());

    // A peer replaced before any device took it leaves no trace either.
    auto third = Connect();
    // The fourth peer replaces the third before any scan has seen it, so the scan finds one new
    // instance and not two.
    auto fourth = Connect();
    EXPECT_EQ(Scan(), 1u);
}

TEST_F(NetworkTransport, APeerThatStopsReadingIsDroppedWithoutTheWriterWaiting)
{
    auto peer = Connect();
    // A small receive buffer fills after little data, so the writer soon meets a peer that takes
    // nothing more.
    peer->ShrinkReceiveBuffer();
    ASSERT_EQ(Scan(), 1u);
    MIDI::Output& output = *instances[0].GetQuorvelOutput();
    // On this clock sleeps pass at once and are added up, so a total of 0 proves that the writer
    // did not sleep between attempts.
    Testing::FakeClock clock;
    MIDI::Sysex block;
    block.bytes.assign(4352, 0x22);
    block.bytes.front() = 0xF0;
    block.bytes.back() = 0xF7;
    const int before = listener.calls;
    int written = 0;
    // The bound of 10000 blocks, about 43 MB, ends the loop should the peer never be dropped.
    while (written < 10000 && output.Write(block))
        ++written;
    EXPECT_LT(written, 10000);
    EXPECT_EQ(clock.SleptMs(), 0) << "the server thread never waits for a peer";
    EXPECT_FALSE(output.IsOpen());
    // The run loop has not turned since the count was noted, so the change is reported from within
    // the failing write.
    EXPECT_EQ(listener.calls, before + 1) << "the devices are rescanned";
    EXPECT_FALSE(output.Write(MIDI::Event{0x90, 1, 1, 0}));
}

TEST_F(NetworkTransport, WhatThePeerCannotTakeAtOnceFollowsInOrderLater)
{
    auto peer = Connect();
    peer->ShrinkReceiveBuffer();
    ASSERT_EQ(Scan(), 1u);
    MIDI::Output& output = *instances[0].GetQuorvelOutput();
    Bytes expected;
    MIDI::Sysex block;
    // More than the socket takes at once, less than the backlog may hold.
    for (int i = 0; i < 14; ++i) {
        // The blocks are filled with their own number, so one that is lost or overtakes another
        // shows up in the comparison. With the note at the end they come to 14 * 4352 + 3 = 60931
        // bytes.
        block.bytes.assign(4352, std::uint8_t(i));
        block.bytes.front() = 0xF0;
        block.bytes.back() = 0xF7;
        ASSERT_TRUE(output.Write(block));
        expected.insert(expected.end(), block.bytes.begin(), block.bytes.end());
    }
    ASSERT_TRUE(output.Write(MIDI::Event{0x90, 0x3C, 0x40, 0}));
    expected.insert(expected.end(), {0x90, 0x3C, 0x40});
    // The device flushes its output every tick.
    Bytes received;
    // Reading makes room in the socket and the next flush sends more of the backlog. The limit on
    // rounds turns a stalled stream into a failed size check instead of an endless test.
    for (int round = 0; round < 2000 && received.size() < expected.size(); ++round) {
        output.Flush();
        const Bytes more = peer->Receive(expected.size() - received.size(), 10);
        received.insert(received.end(), more.begin(), more.end());
    }
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "in the order written";
    EXPECT_TRUE(output.IsOpen());
}

TEST_F(NetworkTransport, ANewAddressWaitsForTheUsersAnswerNamingIt)
{
    // Throws away alerts left from before, so that the counts below are those of this test.
    Platform::TakeShownAlerts();
    // "No", the default answer: Return changes nothing.
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);
    TcpPeer refused(port, "127.0.0.7");
    ASSERT_TRUE(refused.Connected());
    // The short wait inside the condition lets the run loop turn between attempts; it has to,
    // because accepting, asking and closing all happen there.
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return refused.ClosedByOtherSide(5); })) << "a refused peer is disconnected";
    EXPECT_EQ(Scan(), 0u);
    std::vector<Platform::AlertRequest> shown = Platform::TakeShownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].message.find("127.0.0.7"), std::string::npos) << shown[0].message;
    EXPECT_EQ(shown[0].defaultButton, "No");
    EXPECT_EQ(shown[0].alternateButton, "Yes");

    // Nothing is offered before the answer; an accepted address is asked about once.
    TcpPeer asked(port, "127.0.0.8");
    ASSERT_TRUE(asked.Connected());
    ASSERT_TRUE(Platform::RunLoop::Current().RunOnce(2000));  // the accept, and the question posted
    EXPECT_EQ(Scan(), 0u);
    // The question is still open here, so the next change can only come from its answer.
    const int before = listener.calls;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return listener.calls > before; }));
    EXPECT_EQ(Scan(), 1u);
    auto again = Connect("127.0.0.8");
    EXPECT_EQ(Scan(), 1u);
    EXPECT_EQ(Platform::TakeShownAlerts().size(), 1u);
}

TEST_F(NetworkTransport, ARefusedAddressIsAskedOnceAndTurnedAwayForTheRun)
{
    Platform::TakeShownAlerts();
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);  // "No"
    TcpPeer refused(port, "127.0.0.7");
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return refused.ClosedByOtherSide(5); }));
    ASSERT_EQ(Platform::TakeShownAlerts().size(), 1u);
    const int before = listener.calls;
    // Measured after the first refusal, so that remembering the address does not count. The 64 KB
    // allowed later come to about 3 bytes for each of the 20000 connections, so even a small
    // object kept per peer would show.
    const std::size_t heldBefore = HeapInUse();
    for (int i = 0; i < 20000; ++i) {
        TcpPeer again(port, "127.0.0.7");
        ASSERT_TRUE(again.Connected());
        ASSERT_TRUE(Platform::RunLoop::Current().RunOnce(2000)) << "the accept, " << i;
        // The run loop is not turned again before this check: a remembered refusal must close the
        // connection in the same pass that accepts it.
        ASSERT_TRUE(again.ClosedByOtherSide()) << i;
    }
    EXPECT_LT(HeapInUse(), heldBefore + 64 * 1024) << "nothing is kept of them";
    EXPECT_TRUE(Platform::TakeShownAlerts().empty()) << "the refusal is remembered: nobody is asked again";
    EXPECT_EQ(listener.calls, before);
    EXPECT_EQ(Scan(), 0u);
    // Another address is asked about as usual, and a new run forgets the refusal.
    auto other = Connect("127.0.0.6");
    EXPECT_EQ(Scan(), 1u);
    Network::Close();
    Network::Open(&listener);
    // A new listener may get another port, so the one noted in SetUp() can no longer be relied on.
    port = Platform::NetService::Published().at(0).port;
    auto forgiven = Connect("127.0.0.7");
    EXPECT_EQ(Scan(), 1u);
    EXPECT_EQ(Platform::TakeShownAlerts().size(), 2u);
}

TEST_F(NetworkTransport, AnAddressThatKeepsComingBackIsLetInEverMoreRarely)
{
    // The waits are measured on this clock, so the test moves through minutes without taking them.
    Testing::FakeClock clock;
    auto first = Connect("127.0.0.9");
    std::vector<std::unique_ptr<TcpPeer>> kept;
    // A few comebacks are free: a phone on a poor network.
    for (int i = 0; i < 4; ++i)
        kept.push_back(Connect("127.0.0.9"));
    // Being closed is not enough: a peer that was let in and then dropped would be closed as well,
    // but would have reported a change.
    const auto turnedAway = [&] {
        const int before = listener.calls;
        TcpPeer peer(port, "127.0.0.9");
        const bool closed = peer.Connected() && Testing::RunLoopUntil([&] { return peer.ClosedByOtherSide(5); });
        return closed && listener.calls == before;
    };
    EXPECT_TRUE(turnedAway()) << "closed at once, without a device change";
    clock.AdvanceMs(1000);
    // After the first connection and four free comebacks, the sixth attempt had to wait 1000 ms.
    // Letting this one in doubles the next wait to 2000 ms.
    kept.push_back(Connect("127.0.0.9"));
    EXPECT_TRUE(turnedAway());
    clock.AdvanceMs(1000);
    EXPECT_TRUE(turnedAway()) << "the next wait is twice as long";
    clock.AdvanceMs(1000);
    // The attempt refused halfway did not start the wait again: 2000 ms after the last admission
    // the address is let in.
    kept.push_back(Connect("127.0.0.9"));
    // Another address is not held back, and an address that stayed away starts afresh.
    kept.push_back(Connect("127.0.0.10"));
    clock.AdvanceMs(120000);
    for (int i = 0; i < 5; ++i)
        kept.push_back(Connect("127.0.0.9"));
    // Later connections replaced the earlier ones of the same address, so one is left for each of
    // the two addresses.
    EXPECT_EQ(Scan(), 2u);
}

TEST_F(NetworkTransport, PeersPastABoundWellBelowTheDescriptorLimitAreTurnedAway)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // The bound follows from the soft limit at 16 descriptors a peer, so 80 allow five. The hard
    // limit stays as it was, which lets the test raise the soft one again without privileges.
    low.rlim_cur = 16 * 5;  // five peers
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<std::unique_ptr<TcpPeer>> peers;
    for (int i = 0; i < 5; ++i)
        peers.push_back(Connect("127.0.2." + std::to_string(i + 1)));
    TcpPeer extra(port, "127.0.2.9");
    // The result is kept and checked after the limit has been restored, so the checks run with the
    // usual number of descriptors.
    const bool turnedAway = extra.Connected() && Testing::RunLoopUntil([&] { return extra.ClosedByOtherSide(5); });
    // A listed address still comes back in place of its earlier connection.
    peers.push_back(Connect("127.0.2.1"));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(turnedAway);
    EXPECT_EQ(Scan(), 5u);
}

TEST_F(NetworkTransport, APeerWhoseDeviceWasNotMadeIsDisconnected)
{
    auto peer = Connect();
    ASSERT_EQ(Scan(), 1u);
    // The device list drops the instance when the class makes no device.
    instances.clear();
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return peer->ClosedByOtherSide(5); }));
    // The same phone can connect again and is offered afresh.
    auto again = Connect();
    EXPECT_EQ(Scan(), 1u);
}

TEST_F(NetworkTransport, AConnectionWithoutStreamsIsDropped)
{
    Platform::FailSocketStreamsForTesting(1);
    // Connect() would wait for a device change, so the peer is made directly. It counts as
    // connected even so, because the system completes the connection before the transport looks at
    // it.
    TcpPeer peer(port);
    ASSERT_TRUE(peer.Connected());
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return peer.ClosedByOtherSide(5); }));
    EXPECT_EQ(Scan(), 0u);
}

TEST_F(NetworkTransport, ClosingEndsEveryPeer)
{
    auto peer = Connect();
    ASSERT_EQ(Scan(), 1u);
    // This peer is accepted but not scanned, so unlike the first it has no instance holding its
    // ports when the transport closes.
    auto waiting = Connect("127.0.0.5");
    Network::Close();
    EXPECT_FALSE(instances[0].GetQuorvelOutput()->IsOpen());
    EXPECT_EQ(Scan(), 0u);
    // Its streams close with the last port that holds them.
    EXPECT_TRUE(waiting->ClosedByOtherSide());
    // For the scanned peer the ports close at once, but its connection ends when the instance is
    // let go.
    instances.clear();
    EXPECT_TRUE(peer->ClosedByOtherSide());
}

} // namespace
