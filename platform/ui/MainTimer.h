#pragma once
// One-shot timers of the main thread, measured on the host clock (Platform::HostTimeMs),
// so that a test clock decides when they are due. The main run loop fires them in real
// runs; tests fire the due ones after advancing their clock.
//
// Thread contract: main thread only.
#include <functional>

namespace Platform {

using MainTimerId = int;  // 0 is never a timer

MainTimerId ScheduleMainTimer(double seconds, std::function<void()> fn);
// Nothing for a timer that fired or was invalidated.
void InvalidateMainTimer(MainTimerId id);
bool IsMainTimerValid(MainTimerId id);

// Tests: fires every timer due by the host clock, earliest first; how many fired.
int FireDueMainTimers();

} // namespace Platform
