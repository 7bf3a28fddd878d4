#include "testing/RunLoopUntil.h"

#include "platform/core/RunLoop.h"

#include <chrono>

namespace Testing {

bool RunLoopUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Platform::RunLoop::Current().RunOnce(5);
    }
    return true;
}

void RunLoopFor(int ms)
{
    RunLoopUntil([] { return false; }, ms);
}

} // namespace Testing
