#pragma once
// Waits on what another thread or process does, polling on the real clock: a test's fake
// clock (Platform::SetClock) neither speeds up nor stops the watchdog.
#include <chrono>
#include <functional>

namespace Testing {

// Calls condition every interval until it holds; false once the watchdog has passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds watchdog = std::chrono::seconds(30),
               std::chrono::milliseconds interval = std::chrono::milliseconds(1));

} // namespace Testing
