#include "midi/ProcessLocks.h"

#include "platform/core/HostTime.h"

#include <pthread.h>

#include <chrono>
#include <mutex>

namespace Process {
namespace {

class OSXCriticalSection final : public ICriticalSection {
public:
    bool TryEnter() override { return m_Region.try_lock(); }

    bool Enter(int ms) override
    {
        if (m_Region.try_lock())
            return true;
        if (ms <= 0)
            return false;
        // Wait in short slices measured on the host clock, so that a test clock decides
        // when the time is up.
        const std::int64_t start = Platform::HostTimeMs();
        for (;;) {
            if (m_Region.try_lock_for(std::chrono::milliseconds(5)))
                return true;
            if (Platform::HostTimeMs() - start >= ms)
                return false;
        }
    }

    void Exit() override { m_Region.unlock(); }

private:
    std::recursive_timed_mutex m_Region;
};

class OSXLocalMutex final : public IMutex {
public:
    OSXLocalMutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutex_init(&m_Mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~OSXLocalMutex() override { pthread_mutex_destroy(&m_Mutex); }

    bool Lock(int ms) override
    {
        int budget = ms - 10;
        for (;;) {
            if (pthread_mutex_trylock(&m_Mutex) == 0)
                return true;
            Platform::SleepMs(10);
            if (ms > 0) {
                if (budget <= 0)
                    return false;
                budget -= 10;
            }
        }
    }

    void Unlock() override { pthread_mutex_unlock(&m_Mutex); }

private:
    pthread_mutex_t m_Mutex;
};

} // namespace

ICriticalSection* CreateICriticalSection()
{
    return new OSXCriticalSection();
}

IMutex* CreateLocalMutex()
{
    return new OSXLocalMutex();
}

} // namespace Process
