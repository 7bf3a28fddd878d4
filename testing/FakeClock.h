#pragma once
// A clock for tests: sleeps advance it at once, and reads may advance it by a fixed
// step so that code polling the clock for a time-out reaches it quickly.
// Installed for its lifetime (Platform::SetClock).
#include "platform/core/HostTime.h"

#include <atomic>
#include <cstdint>

namespace Testing {

class FakeClock : public Platform::IClock {
public:
    explicit FakeClock(std::uint64_t stepPerReadNanos = 0);
    ~FakeClock() override;

    std::uint64_t NowNanos() override;
    void SleepMs(int ms) override;

    void AdvanceMs(std::int64_t ms) { m_Now.fetch_add(std::uint64_t(ms) * 1000000ull); }
    // Total milliseconds slept through this clock.
    std::int64_t SleptMs() const { return m_Slept.load(); }
    int Sleeps() const { return m_Sleeps.load(); }

private:
    std::atomic<std::uint64_t> m_Now{1000000000ull};
    std::uint64_t m_Step;
    std::atomic<std::int64_t> m_Slept{0};
    std::atomic<int> m_Sleeps{0};
};

} // namespace Testing
