/*
 * Checks the control block's layout and the save wait from the client's side, without starting a
 * client. The fixture maps one shared block twice: the control writes through the typed view, and
 * the tests read and write raw bytes at fixed offsets through the other, so a moved field shows up
 * as a failure. Real process ids, the test's own or a reaped child's, stand for a live or a gone
 * client, and a scripted clock lets the peer act during a wait.
 */
#include "midi/SharedMemory.h"
#include "server/midiclient/MidiClientControl.h"
#include "server/protocol/MidiClientMem.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// A block of our own name, and a second mapping of it as the MIDI client program sees it.
class MidiClientBlock : public ::testing::Test {
protected:
    // Members are initialised in declaration order, which matters here: the stem names the block,
    // the host creates it, and only then can the peer map it by name.
    MidiClientBlock()
        : stem("QuorvelMidiClientTest" + std::to_string(getpid()) + "_"),
          host(Process::CreateSharedMemoryHost<MidiClientMem>(stem, kMidiClientMemId)),
          peer(static_cast<unsigned char*>(
              Process::MapSharedBlock(Process::SharedBlockName(stem, kMidiClientMemId), 44, false))),
          control(*host->Get())
    {
    }

    std::int32_t PeerInt(int offset) const
    {
        std::int32_t v;
        std::memcpy(&v, peer + offset, 4);
        return v;
    }
    void SetPeerInt(int offset, std::int32_t v) { std::memcpy(peer + offset, &v, 4); }

    std::string stem;
    std::unique_ptr<Process::SharedMemoryHost<MidiClientMem>> host;
    unsigned char* peer;
    MidiClientControl control;
};

// A pid that no process has: a child that has ended and been reaped.
int DeadPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Until it is reaped, an ended child still holds its id as a zombie, so the wait must come
    // before the id is used as a dead one.
    waitpid(child, nullptr, 0);
    return int(child);
}

// Sleeps of the wait pass at once; the peer acts at a chosen sleep.
class ScriptedClock : public Testing::FakeClock {
public:
    std::function<void(int sleeps)> onSleep;
    void SleepMs(int ms) override
    {
        // The base call comes first so that Sleeps() already counts the current sleep when onSleep
        // sees it.
        FakeClock::SleepMs(ms);
        if (onSleep)
            onSleep(Sleeps());
    }
};

} // namespace

TEST_F(MidiClientBlock, StartsZeroedAndIsStampedAtTheFixedOffsets)
{
    for (int i = 0; i < 44; ++i)
        ASSERT_EQ(peer[i], 0) << "byte " << i;
    control.Stamp(4242);
    EXPECT_EQ(std::uint32_t(PeerInt(0)), 0x3141F00Du);
    EXPECT_EQ(peer[0], 0x0D) << "little-endian";
    EXPECT_EQ(PeerInt(4), -3);
    EXPECT_EQ(PeerInt(8), -3);
    EXPECT_EQ(PeerInt(36), 4242);
    // Offset 32 holds the client's own process id, which the stamp leaves alone.
    EXPECT_EQ(PeerInt(32), 0);
    control.ClearMagic();
    EXPECT_EQ(PeerInt(0), 0);
}

TEST_F(MidiClientBlock, EveryServerFieldLandsOnItsByte)
{
    control.SetOutput(77);
    control.SetInput(kMidiPortAllInputs);
    control.SetChannel(0, true);
    control.SetChannel(15, true);
    control.SetUseHUI(true);
    control.SetIgnoreHUIHeartbeat(true);
    control.RaiseRescan();
    control.RaiseSave();
    control.RaiseLoad();
    EXPECT_EQ(PeerInt(4), 77);
    EXPECT_EQ(PeerInt(8), -2);
    EXPECT_EQ(peer[12], 1);
    // The channels take one byte each from offset 12, so channel 15 is at 12 + 15 = 27, just
    // before the rescan request.
    EXPECT_EQ(peer[27], 1);
    EXPECT_EQ(peer[28], 1) << "rescan";
    EXPECT_EQ(peer[40], 1) << "save";
    EXPECT_EQ(peer[41], 1) << "load";
    EXPECT_EQ(peer[42], 1) << "HUI";
    EXPECT_EQ(peer[43], 1) << "heartbeat";
    // What the MIDI client writes back is what the server reads.
    SetPeerInt(4, kMidiPortOff);
    EXPECT_EQ(control.Output(), -3);
}

TEST_F(MidiClientBlock, TogglingAChannelTwiceLeavesItAsItWas)
{
    EXPECT_TRUE(control.ToggleChannel(3));
    EXPECT_TRUE(control.IsChannelEnabled(3));
    EXPECT_TRUE(control.ToggleChannel(3));
    EXPECT_FALSE(control.IsChannelEnabled(3));
}

TEST_F(MidiClientBlock, ChannelsOutsideTheRangeTouchNothing)
{
    for (int channel : {-1, 16, 17, 1000}) {
        EXPECT_FALSE(control.SetChannel(channel, true)) << channel;
        EXPECT_FALSE(control.ToggleChannel(channel)) << channel;
        EXPECT_FALSE(control.IsChannelEnabled(channel)) << channel;
    }
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ(peer[i], 0) << "byte " << i << " (16 would be the rescan request)";
}

TEST_F(MidiClientBlock, TheMidiClientRunsOnlyWithTheIdOfALiveProcess)
{
    struct Case {
        int pid;
        bool running;
    } cases[] = {{0, false}, {-1, false}, {DeadPid(), false}, {int(getpid()), true}};
    for (const Case& c : cases) {
        SetPeerInt(32, c.pid);
        EXPECT_EQ(control.IsMidiClientRunning(), c.running) << c.pid;
    }
}

TEST_F(MidiClientBlock, WithoutAMidiClientTheSaveIsNotWaitedFor)
{
    ScriptedClock clock;
    control.RaiseSave();
    SetPeerInt(32, DeadPid());
    EXPECT_EQ(control.WaitForSave(), 0);
    EXPECT_EQ(clock.SleptMs(), 0);
}

TEST_F(MidiClientBlock, ASilentMidiClientIsWaitedForAtMost99Times50Ms)
{
    ScriptedClock clock;
    control.RaiseSave();
    // The test's own id passes as a live client that does not clear the request, so the wait runs
    // to its limit: 99 * 50 = 4950 ms.
    SetPeerInt(32, int(getpid()));
    EXPECT_EQ(control.WaitForSave(), 99);
    EXPECT_EQ(clock.SleptMs(), 4950);
}

TEST_F(MidiClientBlock, TheWaitEndsWhenTheMidiClientAnswersOrGoes)
{
    ScriptedClock clock;
    control.RaiseSave();
    SetPeerInt(32, int(getpid()));
    clock.onSleep = [&](int sleeps) {
        if (sleeps == 3)
            peer[40] = 0;
    };
    EXPECT_EQ(control.WaitForSave(), 3);

    control.RaiseSave();
    // The clock keeps counting from the first wait's 3 sleeps, so its sleep 5 is the second of
    // this wait; the id is then 0 and the loop ends with 2.
    clock.onSleep = [&](int sleeps) {
        if (sleeps == 5)
            SetPeerInt(32, 0);
    };
    EXPECT_EQ(control.WaitForSave(), 2) << "the process id is checked before every sleep";
}
