#include "midi/ProcessLocks.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Process;

namespace {

// Holds a lock on another thread until released.
class Holder {
public:
    template <class Take, class Give>
    Holder(Take take, Give give) : m_Thread([=, this] {
        take();
        m_Taken = true;
        while (!m_Release)
            std::this_thread::yield();
        give();
    })
    {
        while (!m_Taken)
            std::this_thread::yield();
    }
    ~Holder() { Release(); }
    void Release()
    {
        m_Release = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    std::atomic<bool> m_Taken{false}, m_Release{false};
    std::thread m_Thread;
};

} // namespace

TEST(CriticalSection, IsReentrantForItsHolderAndTimesOutForOthers)
{
    std::unique_ptr<ICriticalSection> cs(CreateICriticalSection());
    ASSERT_TRUE(cs->Enter(2000));
    EXPECT_TRUE(cs->TryEnter()) << "the holder may enter again";
    cs->Exit();
    cs->Exit();

    Testing::FakeClock clock(50 * 1000000ull);
    Holder other([&] { cs->Enter(2000); }, [&] { cs->Exit(); });
    EXPECT_FALSE(cs->TryEnter());
    EXPECT_FALSE(cs->Enter(2000));
    other.Release();
    EXPECT_TRUE(cs->Enter(2000));
    cs->Exit();
}

TEST(LocalMutex, GivesUpAfter200TriesForTwoSecondsAndWaitsForEverWithoutALimit)
{
    std::unique_ptr<IMutex> mutex(CreateLocalMutex());
    Testing::FakeClock clock;
    {
        Holder other([&] { mutex->Lock(2000); }, [&] { mutex->Unlock(); });
        const int before = clock.Sleeps();
        EXPECT_FALSE(mutex->Lock(2000));
        EXPECT_EQ(clock.Sleeps() - before, 200);
    }
    std::atomic<bool> release{false};
    ASSERT_TRUE(mutex->Lock(2000));
    std::thread unlocker([&] {
        while (clock.Sleeps() < 1000)  // the waiter has polled well past any budget
            std::this_thread::yield();
        mutex->Unlock();
        release = true;
    });
    EXPECT_TRUE(mutex->Lock(0));
    EXPECT_TRUE(release);
    unlocker.join();
    mutex->Unlock();
}
