#pragma once
// Waits on what another thread or process does, polling on the real clock: a test's fake
// clock (Platform::SetClock) neither speeds up nor stops the watchdog.
#include <chrono>
#include <functional>
#include <thread>

namespace Testing {

// Calls condition every interval until it holds; false once the watchdog has passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds watchdog = std::chrono::seconds(30),
               std::chrono::milliseconds interval = std::chrono::milliseconds(1));

// What make returns once it no longer throws Busy (such as a server of an earlier run
// that still holds what make needs), trying again every interval; once the watchdog has
// passed, make's Busy goes to the caller.
template <class Busy, class Make>
decltype(auto) RetryWhileBusy(const Make& make, std::chrono::milliseconds watchdog,
                              std::chrono::milliseconds interval = std::chrono::milliseconds(50))
{
    const auto deadline = std::chrono::steady_clock::now() + watchdog;
    for (;;) {
        try {
            return make();
        } catch (const Busy&) {
            if (std::chrono::steady_clock::now() > deadline)
                throw;
            std::this_thread::sleep_for(interval);
        }
    }
}

} // namespace Testing
