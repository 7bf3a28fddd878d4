/*
 * Polls against a steady-clock deadline; the condition is tested before the deadline, so one that
 * already holds succeeds even with a zero watchdog.
 */
#include "testing/WaitUntil.h"

#include <thread>

namespace Testing {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds watchdog,
               std::chrono::milliseconds interval)
{
    const auto deadline = std::chrono::steady_clock::now() + watchdog;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace Testing
