// The watch of shared words: a write that another process rings, or that came before the
// watch was armed, raises the signal once; a watch armed again with what it already
// watches goes on; words of a mapping shared with a child process are seen across it.
#include "platform/core/SharedWordWatch.h"

#include "platform/core/WakeSignal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

using Platform::SharedWordWatch;
using Platform::WakeSignal;

namespace {

constexpr int kRaisedWithinMs = 10000;  // a watchdog: under load the watch's thread may wait its turn
constexpr int kQuietForMs = 50;

// Two words in a shared anonymous mapping, as a registry or control block is mapped.
struct SharedWords {
    SharedWords()
    {
        void* at = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(at, MAP_FAILED);
        words = static_cast<std::uint32_t*>(at);
    }
    ~SharedWords() { munmap(words, 4096); }
    void Set(int i, std::uint32_t value) { std::atomic_ref<std::uint32_t>(words[i]).store(value); }
    // As a writer of the record writes: the word, then its ring.
    void Write(int i, std::uint32_t value)
    {
        Set(i, value);
        SharedWordWatch::Ring(&words[i]);
    }
    SharedWordWatch::Word Armed(int i) const { return {&words[i], SharedWordWatch::Read(&words[i])}; }

    std::uint32_t* words = nullptr;
};

bool RaisedWithin(WakeSignal& signal, int ms)
{
    pollfd ready{signal.Fd(), POLLIN, 0};
    return poll(&ready, 1, ms) == 1 && signal.Clear();
}

// A record's words, a signal, and a watch that raises it.
class WordWatch : public ::testing::Test {
protected:
    SharedWords shared;
    WakeSignal signal;
    SharedWordWatch watch{signal};
};

} // namespace

TEST_F(WordWatch, ARungWriteOfAWatchedWordRaisesTheSignalOnceUntilArmedAgain)
{
    ASSERT_TRUE(watch.Arm({shared.Armed(0), shared.Armed(1)}));

    shared.Write(1, 7);
    EXPECT_TRUE(RaisedWithin(signal, kRaisedWithinMs));

    shared.Write(1, 8);
    EXPECT_FALSE(RaisedWithin(signal, kQuietForMs)) << "a fired watch waits to be armed again";

    ASSERT_TRUE(watch.Arm({shared.Armed(0), shared.Armed(1)}));
    shared.Write(0, 1);
    EXPECT_TRUE(RaisedWithin(signal, kRaisedWithinMs));
}

TEST_F(WordWatch, AWriteBeforeTheWatchRunsIsSeenEvenUnrung)
{
    const SharedWordWatch::Word before = shared.Armed(0);
    shared.Set(0, 5);  // after the tick read the word, before the watch waits
    ASSERT_TRUE(watch.Arm({before}));
    EXPECT_TRUE(RaisedWithin(signal, kRaisedWithinMs));
}

TEST_F(WordWatch, ArmingWithWhatItWatchesGoesOnAndRingsOfOtherWordsPassBy)
{
    ASSERT_TRUE(watch.Arm({shared.Armed(0)}));
    ASSERT_TRUE(watch.Arm({shared.Armed(0)}));
    SharedWordWatch::Ring(&shared.words[1]);
    EXPECT_FALSE(RaisedWithin(signal, kQuietForMs));
    shared.Write(0, 3);
    EXPECT_TRUE(RaisedWithin(signal, kRaisedWithinMs));
}

TEST_F(WordWatch, AnotherProcessRingingAWatchedWordWakesTheWatchEvenWithItsValueUnchanged)
{
    ASSERT_TRUE(watch.Arm({shared.Armed(0)}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only a ring can wake the watch here; the watch may not wait yet when the first
        // comes, so it rings until it is ended. A byte in the middle of the word, as the
        // registry's requests are.
        auto* bytes = reinterpret_cast<std::uint8_t*>(shared.words);
        for (;;) {
            SharedWordWatch::Ring(&bytes[2]);
            usleep(1000);
        }
    }
    EXPECT_TRUE(RaisedWithin(signal, kRaisedWithinMs));
    kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
}
