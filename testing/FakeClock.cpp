#include "testing/FakeClock.h"

#include <thread>

namespace Testing {

FakeClock::FakeClock(std::uint64_t stepPerReadNanos) : m_Step(stepPerReadNanos)
{
    Platform::SetClock(this);
}

FakeClock::~FakeClock()
{
    Platform::SetClock(nullptr);
}

std::uint64_t FakeClock::NowNanos()
{
    return m_Now.fetch_add(m_Step) + m_Step;
}

void FakeClock::SleepMs(int ms)
{
    if (ms > 0) {
        m_Now.fetch_add(std::uint64_t(ms) * 1000000ull);
        m_Slept.fetch_add(ms);
    }
    m_Sleeps.fetch_add(1);
    // Let other threads run, as a real sleep would.
    std::this_thread::yield();
}

} // namespace Testing
