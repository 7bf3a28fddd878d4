#pragma once
// Host time and sleeping. Everything in the system that reads the clock or sleeps
// goes through here, so that a test can install a clock of its own and let waits
// of seconds pass at once.
#include <cstdint>

namespace Platform {

class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint64_t NowNanos() = 0;
    virtual void SleepMs(int ms) = 0;
};

// Monotonic time in nanoseconds (CLOCK_MONOTONIC unless a test clock is installed). Any thread.
std::uint64_t HostTimeNanos();
// Milliseconds on the same clock.
std::int64_t HostTimeMs();
// Sleeps the calling thread (or advances the test clock). Any thread.
void SleepMs(int ms);

// Installs a clock for the whole process; null restores the real one. Tests only:
// install before starting threads that use it, remove after they ended.
void SetClock(IClock* clock);
// True while a test clock is installed: waits that the kernel times must go through it.
bool TestClockInstalled();

} // namespace Platform
