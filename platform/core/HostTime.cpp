/*
 * Reads the monotonic clock and sleeps, handing both to the installed clock when there is one.
 */
#include "platform/core/HostTime.h"

#include <atomic>
#include <ctime>

namespace Platform {
namespace {

// Only a pointer is kept; the clock must outlive its installation.
std::atomic<IClock*> g_Clock{nullptr};

std::uint64_t RealNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

} // namespace

std::uint64_t HostTimeNanos()
{
    if (IClock* clock = g_Clock.load(std::memory_order_acquire))
        return clock->NowNanos();
    return RealNow();
}

std::int64_t HostTimeMs()
{
    return std::int64_t(HostTimeNanos() / 1000000ull);
}

void SleepMs(int ms)
{
    if (IClock* clock = g_Clock.load(std::memory_order_acquire)) {
        clock->SleepMs(ms);
        return;
    }
    if (ms <= 0)
        return;
    // 1500 ms become 1 s and 500000000 ns.
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    // A signal ends nanosleep early with the remaining time in ts, so the loop sleeps just the
    // rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void SetClock(IClock* clock)
{
    g_Clock.store(clock, std::memory_order_release);
}

bool TestClockInstalled()
{
    return g_Clock.load(std::memory_order_acquire) != nullptr;
}

} // namespace Platform
