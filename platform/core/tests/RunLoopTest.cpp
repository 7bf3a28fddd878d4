/*
 * Checks how a thread's run loop serves descriptors, timers and posted calls, how long its waits
 * last, and how a WakeSignal ends such a wait. Most tests use the loop of the test thread, which
 * outlives each of them, so those that add descriptor sources to it remove them before they end.
 * Tests with descriptors that may change how the loop waits run on a thread with a loop of its
 * own. Time comes from the host clock, except where a fake clock stands in.
 */
#include "platform/core/RunLoop.h"

#include "platform/core/HostTime.h"
#include "platform/core/WakeSignal.h"
#include "testing/FakeClock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using Platform::RunLoop;

namespace {

// Each Write is matched by one Read of one byte. Read blocks on an empty pipe, so a handler called
// without input would hang the test. The constructor and Read use EXPECT because ASSERT returns
// without a value, which neither allows.
struct Pipe {
    int fds[2];
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() { close(fds[0]); close(fds[1]); }
    void Write(char c) { ASSERT_EQ(write(fds[1], &c, 1), 1); }
    char Read() { char c = 0; EXPECT_EQ(read(fds[0], &c, 1), 1); return c; }
};

} // namespace

TEST(RunLoop, RunOnceHandlesAtMostOneReadySourceAndSaysWhetherItDid)
{
    RunLoop& loop = RunLoop::Current();
    Pipe a, b;
    std::vector<char> seen;
    auto ida = loop.AddFdSource(a.fds[0], [&] { seen.push_back(a.Read()); });
    auto idb = loop.AddFdSource(b.fds[0], [&] { seen.push_back(b.Read()); });

    EXPECT_FALSE(loop.RunOnce(0));
    a.Write('a');
    b.Write('b');
    EXPECT_TRUE(loop.RunOnce(0));
    // Only the number is checked, since which of two ready sources comes first is left open.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(loop.RunOnce(0));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(loop.RunOnce(0));

    loop.RemoveSource(ida);
    a.Write('x');
    EXPECT_FALSE(loop.RunOnce(0)) << "a removed source is not served";
    loop.RemoveSource(idb);
}

TEST(RunLoop, CallsPostedFromOtherThreadsRunOnTheLoopsThreadInOrder)
{
    auto loop = RunLoop::CurrentHandle();
    const auto self = std::this_thread::get_id();
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            loop->Post([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), self);
                order.push_back(i);
                // Stop comes from the last posted call, so it cannot take effect before Run has
                // started or before the earlier calls were served, however the two threads
                // interleave.
                if (i == 2)
                    loop->Stop();
            });
    });
    loop->Run();
    poster.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(RunLoop, OneShotAndRepeatingTimers)
{
    RunLoop& loop = RunLoop::Current();
    int once = 0, repeats = 0;
    loop.AddTimer(0, 0, [&] { ++once; });
    // A repeat interval of 0, as above, means one shot; this one fires again until it is removed,
    // so the third call has to stop the loop.
    auto rep = loop.AddTimer(0, 1, [&] {
        if (++repeats == 3)
            loop.Stop();
    });
    loop.Run();
    loop.RemoveSource(rep);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 3);
    // Neither the spent one-shot nor the removed timer is left to run.
    EXPECT_EQ(loop.RunUntilIdle(), 0);
}

TEST(RunLoop, NestedRunFromAHandlerAndStopEndsOnlyTheInnermost)
{
    RunLoop& loop = RunLoop::Current();
    std::vector<std::string> log;
    // The outer handler is still running when it calls Run, so the inner loop has to serve the
    // second call. That call's Stop ends the inner Run only; the outer one needs the Stop after
    // it.
    loop.Post([&] {
        log.push_back("outer handler");
        loop.Post([&] {
            log.push_back("inner work");
            loop.Stop();
        });
        loop.Run();
        log.push_back("inner returned");
        loop.Stop();
    });
    loop.Run();
    EXPECT_EQ(log, (std::vector<std::string>{"outer handler", "inner work", "inner returned"}));
}

TEST(RunLoop, SourcesBelongToTheThreadThatAddedThem)
{
    Pipe p;
    std::atomic<bool> served{false};
    std::atomic<bool> added{false};
    std::thread other([&] {
        RunLoop& mine = RunLoop::Current();
        mine.AddFdSource(p.fds[0], [&] { p.Read(); served = true; mine.Stop(); });
        added = true;
        mine.Run();
    });
    // Without this wait the next check could pass merely because the other thread had not added
    // its source yet.
    while (!added)
        std::this_thread::yield();
    EXPECT_FALSE(RunLoop::Current().RunOnce(0)) << "this thread's loop knows nothing of the other's source";
    p.Write('z');
    other.join();
    EXPECT_TRUE(served);
}

TEST(RunLoop, RunOnceWaitsForASourceUpToItsTimeout)
{
    RunLoop& loop = RunLoop::Current();
    Pipe p;
    auto id = loop.AddFdSource(p.fds[0], [&] { p.Read(); });
    // Either order works: a byte written before the wait starts leaves the pipe readable. The 5000
    // ms only bound a failure.
    std::thread writer([&] { p.Write('w'); });
    EXPECT_TRUE(loop.RunOnce(5000));
    writer.join();
    loop.RemoveSource(id);
}

TEST(RunLoop, RunReadyTakesAFreshQuietWaitsWordForTheDescriptors)
{
    RunLoop& loop = RunLoop::Current();
    Pipe p;
    int read = 0;
    auto id = loop.AddFdSource(p.fds[0], [&] {
        p.Read();
        ++read;
    });
    int posted = 0;
    int fired = 0;

    EXPECT_FALSE(loop.RunOnce(1)) << "a wait that found nothing";
    p.Write('x');
    loop.AddTimer(0, 0, [&] { ++fired; });
    // The quiet wait just before lets RunReady skip the descriptors once, so the byte written
    // since stays unread until the next call.
    EXPECT_EQ(loop.RunReady(), 1) << "the due timer runs; the wait's word stands for the descriptors";
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(loop.RunReady(), 1) << "asked again, it polls";
    EXPECT_EQ(read, 1);

    EXPECT_FALSE(loop.RunOnce(1));
    p.Write('x');
    loop.Post([&] { ++posted; });
    // One posted call and one descriptor make 2: the call may have made a descriptor ready, so the
    // quiet wait no longer counts.
    EXPECT_EQ(loop.RunReady(), 2) << "a posted call ran after the wait: the descriptors are polled";
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(read, 2);

    p.Write('y');
    EXPECT_EQ(loop.RunReady(), 1) << "without a quiet wait before it, it polls";
    EXPECT_EQ(loop.RunReady(), 0);
    loop.RemoveSource(id);
}

TEST(RunLoop, RunForServesSourcesUntilTheTimeHasPassed)
{
    RunLoop& loop = RunLoop::Current();
    Pipe p;
    std::vector<std::int64_t> at;
    auto id = loop.AddFdSource(p.fds[0], [&] {
        p.Read();
        at.push_back(Platform::HostTimeMs());
    });
    p.Write('a');
    // A loop that waited first would serve it at the end of the wait or later; a wait
    // this long leaves room for a loaded machine to be slow to serve it at once.
    const int waitMs = 250;
    const std::int64_t start = Platform::HostTimeMs();
    loop.RunFor(waitMs);
    const std::int64_t end = Platform::HostTimeMs();
    ASSERT_EQ(at.size(), 1u);
    EXPECT_LT(at[0] - start, waitMs) << "served at once, not after the wait";
    EXPECT_GE(end - start, waitMs);

    // From here to the end of the test HostTimeMs follows the fake clock, so the 5000 ms can be
    // compared exactly.
    Testing::FakeClock clock;
    const std::int64_t fakeStart = Platform::HostTimeMs();
    loop.RunFor(5000);
    EXPECT_EQ(Platform::HostTimeMs() - fakeStart, 5000) << "a test clock's time passes at once";
    loop.RemoveSource(id);
}

namespace {

std::int64_t ThreadCpuNanos()
{
    timespec t{};
    // Counts only the time this thread spends on a processor, so a sleeping wait adds next to
    // nothing and a spinning one shows.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runs the check on a thread of its own: a loop that met a descriptor its wait cannot
// hold changes how it waits for good, which must not leak into other tests.
template <class Check>
void OnFreshLoop(Check check)
{
    // Current is called on the new thread and so gives that thread's loop. The join keeps what the
    // check captured by reference alive until it is done.
    std::thread([&] { check(RunLoop::Current()); }).join();
}

} // namespace

TEST(RunLoop, AReadAndAWriteSourceOnOneDescriptorAreEachServed)
{
    OnFreshLoop([](RunLoop& loop) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        int readable = 0, writable = 0;
        const auto reader = loop.AddFdSource(pair[0], [&] {
            char c;
            EXPECT_EQ(read(pair[0], &c, 1), 1);
            ++readable;
        });
        const auto writer = loop.AddWritableSource(pair[0], [&] { ++writable; });
        // An empty socket can be written at once, so the write source is ready while the read
        // source is not. It would stay ready, hence its removal before the loop is expected to be
        // quiet.
        EXPECT_TRUE(loop.RunOnce(0));
        EXPECT_EQ(writable, 1);
        loop.RemoveSource(writer);
        EXPECT_FALSE(loop.RunOnce(0)) << "the write source went; the read source has nothing";
        ASSERT_EQ(write(pair[1], "r", 1), 1);
        EXPECT_TRUE(loop.RunOnce(1000));
        EXPECT_EQ(readable, 1);
        EXPECT_EQ(writable, 1);
        loop.RemoveSource(reader);
        close(pair[0]);
        close(pair[1]);
    });
}

TEST(RunLoop, ADescriptorClosedUnderItsSourceIsDroppedWithoutSpinning)
{
    OnFreshLoop([](RunLoop& loop) {
        Pipe p;
        // A second descriptor of the same pipe: closing it leaves the pipe open.
        const int other = fcntl(p.fds[0], F_DUPFD_CLOEXEC, 0);
        ASSERT_GE(other, 0);
        int calls = 0;
        loop.AddFdSource(other, [&] { ++calls; });
        p.Write('x');
        close(other);
        EXPECT_TRUE(loop.RunOnce(0));
        EXPECT_EQ(calls, 1) << "told once, then dropped";
        const std::int64_t cpu = ThreadCpuNanos();
        EXPECT_FALSE(loop.RunOnce(200));
        // 20 ms of processor time against a wait of 200 ms: a loop that kept meeting the closed
        // descriptor would use far more.
        EXPECT_LT(ThreadCpuNanos() - cpu, 20000000) << "the wait slept instead of spinning";
        EXPECT_EQ(calls, 1);
    });
}

TEST(RunLoop, ARegularFileIsAlwaysReadyAsPollSaysAndOtherSourcesStillServe)
{
    OnFreshLoop([](RunLoop& loop) {
        char path[] = "/tmp/runloop-XXXXXX";
        const int file = mkstemp(path);
        ASSERT_GE(file, 0);
        // The open descriptor keeps the file alive, and nothing stays in /tmp if a later check
        // fails.
        unlink(path);
        Pipe p;
        int fileCalls = 0, pipeCalls = 0;
        const auto fileSource = loop.AddFdSource(file, [&] { ++fileCalls; });
        const auto pipeSource = loop.AddFdSource(p.fds[0], [&] {
            p.Read();
            ++pipeCalls;
        });
        EXPECT_TRUE(loop.RunOnce(0));
        EXPECT_EQ(fileCalls, 1);
        loop.RemoveSource(fileSource);
        close(file);
        // With the always-ready file gone, the pipe's source must still be known to the loop and
        // quiet.
        EXPECT_FALSE(loop.RunOnce(0));
        p.Write('y');
        EXPECT_TRUE(loop.RunOnce(1000));
        EXPECT_EQ(pipeCalls, 1);
        loop.RemoveSource(pipeSource);
    });
}

TEST(WakeSignal, ARaiseFromAnotherThreadEndsTheWaitAtOnceAndManyRaisesWakeOnce)
{
    RunLoop& loop = RunLoop::Current();
    Platform::WakeSignal signal;
    int wakes = 0;
    const auto id = loop.AddFdSource(signal.Fd(), [&] {
        if (signal.Clear())
            ++wakes;
    });

    const std::uint64_t start = Platform::HostTimeNanos();
    EXPECT_FALSE(loop.RunOnceBefore(start + 20000000)) << "nothing raised: the whole wait";
    EXPECT_GE(Platform::HostTimeNanos() - start, 20000000u);

    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            signal.Raise();
    });
    EXPECT_TRUE(loop.RunOnceBefore(Platform::HostTimeNanos() + 10000000000ull)) << "woken long before 10 s";
    producer.join();
    loop.RunUntilIdle();
    EXPECT_GE(wakes, 1);
    // The producer may still be raising when the first wake clears the signal, which allows a
    // second. After the join nobody raises, so the idle run can add no more than that one.
    EXPECT_LE(wakes, 2) << "raises before the waiter cleared it wake it once";
    EXPECT_FALSE(signal.Clear()) << "quiet again";
    EXPECT_FALSE(loop.RunOnce(0));
    loop.RemoveSource(id);
}

// Input raises the signal unless the waiter is awake with its input step ahead; a plain
// raise (a view command, a request flag) always does.
TEST(WakeSignal, InputRaisesNothingWhileTheWaitersInputStepIsAhead)
{
    enum Phase { kWaiting, kAhead, kDraining };
    const struct {
        Phase phase;
        bool forInput;
        bool raised;
    } cases[] = {
        {kWaiting, true, true},   {kAhead, true, false},   {kDraining, true, true},
        {kWaiting, false, true},  {kAhead, false, true},   {kDraining, false, true},
    };
    for (const auto& c : cases) {
        Platform::WakeSignal signal;
        // The calls follow the waiter's real order, and each phase stops at its own point:
        // kDraining passes through the wait's end and the step ahead before the step begins.
        signal.WaitBegins();
        if (c.phase != kWaiting) {
            signal.WaitEnds();
            signal.InputStepAhead();
        }
        if (c.phase == kDraining)
            signal.InputStepBegins();
        std::thread([&] { c.forInput ? signal.RaiseForInput() : signal.Raise(); }).join();
        EXPECT_EQ(signal.Clear(), c.raised) << "phase " << int(c.phase) << (c.forInput ? ", input" : ", plain raise");
    }
}
