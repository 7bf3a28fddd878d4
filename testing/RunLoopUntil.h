#pragma once
// Runs the calling thread's run loop until a condition holds or the time is up (real
// time: for waits on other processes, such as a JACK server). True when it held.
#include <functional>

namespace Testing {

bool RunLoopUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// Runs the run loop for a while, for what needs a moment (a JACK cycle) and tells nothing.
void RunLoopFor(int ms);

} // namespace Testing
