// The MIDI client control block over a server run: launched and loaded at the first scan,
// again when it is gone, rescanned after every device change, saved at exit with a
// bounded wait.
#include "server/app/QuorvelAppImpl.h"
#include "server/app/tests/AppTestSupport.h"
#include "server/core/ServerThread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

using namespace AppTest;

namespace {

// Counts the sleeps of each length that the server makes.
struct Sleeps {
    // Atomic because the test reads the counts while the server goes on sleeping.
    std::atomic<int> tick{0}, pause{0}, exitPoll{0};
    std::function<void(int exitPolls)> onExitPoll;

    // The handler goes by the length of a sleep alone: 5 ms is a tick, 500 ms the pause, 50 ms an
    // exit poll, and other lengths are left uncounted. It keeps a pointer to this object, so it
    // must not be called once the object is gone.
    void Install(ObservedClock& clock)
    {
        clock.onSleep = [this](int ms) {
            if (ms == 5)
                ++tick;
            else if (ms == 500)
                ++pause;
            else if (ms == 50 && onExitPoll)
                onExitPoll(++exitPoll);
            else if (ms == 50)
                ++exitPoll;
        };
    }
};

// A run whose launches are recorded and whose sleeps are counted.
struct ObservedRun {
    Environment env;
    LaunchRecorder launches;
    ObservedClock clock;
    Sleeps sleeps;
    explicit ObservedRun(bool launchResult = true) : launches(launchResult) { sleeps.Install(clock); }
};

} // namespace

TEST(MidiClientRun, LaunchedAndLoadedAtTheFirstScanRescannedAfterEveryChangeAndSavedAtExit)
{
    RunInChild([] {
        ObservedRun run;
        // Called from inside the poll's sleep with the count already raised, so the third poll
        // itself clears the request and the exit finds it cleared on waking.
        run.sleeps.onExitPoll = [](int polls) {
            if (polls == 3)
                MidiClientBlock().saveRequest = 0;  // the MIDI client has saved
        };
        QuorvelAppImpl* app = StartAndScan();
        MidiClientMem& block = MidiClientBlock();
        EXPECT_EQ(block.magic, kMidiClientMemMagic);
        EXPECT_EQ(block.serverPid, getpid());
        EXPECT_EQ(block.loadRequest, 1);
        EXPECT_EQ(run.launches.Launches(), std::vector<std::string>{run.env.Resources() + "/MidiQuorvelClient"});

        // The MIDI client starts, loads and rescans.
        block.midiClientPid = getpid();
        // The test plays the client's part. Clearing the rescan request here also means that the 1
        // awaited below can only come from the next scan.
        block.loadRequest = 0;
        block.rescanRequest = 0;

        app->OnDeviceChangeMessage();
        ASSERT_TRUE(Testing::WaitUntil([&] { return block.rescanRequest == 1; }, kWaitWatchdog));
        EXPECT_EQ(block.loadRequest, 0) << "it runs: not loaded again";
        EXPECT_EQ(run.launches.Launches().size(), 1u) << "it runs: not launched again";

        app->OnExit();
        EXPECT_EQ(run.sleeps.exitPoll, 3);
        EXPECT_EQ(block.saveRequest, 0);
        EXPECT_EQ(block.magic, 0u);
        // A wait of 0 succeeds only if the server thread has ended by the time OnExit returns.
        EXPECT_TRUE(app->GetServerThread().WaitUntilEnded(0));
    });
}

// A program that never came up (its load request still raised) is given ten seconds
// before the next scan launches it again.
TEST(MidiClientRun, AFailedLaunchIsTriedAgainOnceTheProgramHadTimeToComeUp)
{
    RunInChild([] {
        ObservedRun run(false);
        QuorvelAppImpl* app = StartAndScan();
        // Clears the request first, so that a true result stands for a new scan. It returns the
        // result instead of asserting, as ASSERT_TRUE can't be used in a function that returns a
        // value.
        const auto scan = [app] {
            MidiClientBlock().rescanRequest = 0;
            app->OnDeviceChangeMessage();
            return Testing::WaitUntil([] { return MidiClientBlock().rescanRequest == 1; }, kWaitWatchdog);
        };
        ASSERT_TRUE(scan());
        EXPECT_EQ(run.launches.Launches().size(), 1u) << "it may still come up";
        // The clock is moved on by hand, so the test itself does not wait out the ten seconds.
        run.clock.AdvanceMs(MidiClientLaunches::kStartingMs);
        ASSERT_TRUE(scan());
        EXPECT_EQ(run.launches.Launches().size(), 2u);
        EXPECT_EQ(MidiClientBlock().loadRequest, 1);
        app->OnExit();
    });
}

TEST(MidiClientRun, ASilentMidiClientDelaysTheExitBy99PollsOf50Ms)
{
    RunInChild([] {
        ObservedRun run;
        QuorvelAppImpl* app = StartAndScan();
        // A client that has a pid but never clears the save request: the exit makes 99 polls of 50
        // ms, 4950 ms in all, then gives up with the request still raised.
        MidiClientBlock().midiClientPid = getpid();
        app->OnExit();
        EXPECT_EQ(run.sleeps.exitPoll, 99);
        EXPECT_EQ(MidiClientBlock().saveRequest, 1);
        EXPECT_EQ(MidiClientBlock().magic, 0u);
    });
}

TEST(MidiClientRun, WithoutAMidiClientTheExitDoesNotWait)
{
    // Both 0 and -1 stand for no client. Each runs in a child of its own, so that the second
    // starts with a fresh control block.
    for (int pid : {0, -1}) {
        RunInChild([pid] {
            ObservedRun run;
            QuorvelAppImpl* app = StartAndScan();
            MidiClientBlock().midiClientPid = pid;
            app->OnExit();
            EXPECT_EQ(run.sleeps.exitPoll, 0) << pid;
            EXPECT_EQ(MidiClientBlock().magic, 0u);
        });
    }
}

TEST(ServerTick, AChangeDuringThePauseIsPartOfThatScanALaterOneStartsAnother)
{
    RunInChild([] {
        ObservedRun run;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        // Replaces the handler that ObservedRun installed, so exit polls aren't counted in this
        // test. Only the first pause sends a change; sending one in each would call for scan after
        // scan.
        run.clock.onSleep = [&](int ms) {
            if (ms == 500 && ++run.sleeps.pause == 1)
                app->OnDeviceChangeMessage();
            if (ms == 5)
                ++run.sleeps.tick;
        };
        StartAndScan();
        // A hundred further ticks give a wrongly kept change time to start a second scan, which
        // would show as a second pause.
        const int ticks = run.sleeps.tick;
        ASSERT_TRUE(Testing::WaitUntil([&] { return run.sleeps.tick > ticks + 100; }, kWaitWatchdog));
        EXPECT_EQ(run.sleeps.pause, 1) << "absorbed by the first scan";

        app->OnDeviceChangeMessage();
        ASSERT_TRUE(Testing::WaitUntil([&] { return run.sleeps.pause == 2; }, kWaitWatchdog));
        app->OnExit();
    });
}
