#include "platform/ui/MainTimer.h"

#include "platform/core/HostTime.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"

#include <map>

namespace Platform {
namespace {

struct Entry {
    std::int64_t dueMs;
    std::function<void()> fn;
    RunLoop::SourceId source;
};

std::map<MainTimerId, Entry> g_Timers;  // main thread only
MainTimerId g_NextId = 1;

void Fire(MainTimerId id)
{
    const auto it = g_Timers.find(id);
    if (it == g_Timers.end())
        return;
    const std::function<void()> fn = std::move(it->second.fn);
    g_Timers.erase(it);
    fn();
}

} // namespace

MainTimerId ScheduleMainTimer(double seconds, std::function<void()> fn)
{
    const MainTimerId id = g_NextId++;
    const int ms = int(seconds * 1000);
    const RunLoop::SourceId source = MainRunLoop().AddTimer(ms, 0, [id] {
        const auto it = g_Timers.find(id);
        if (it != g_Timers.end()) {
            it->second.source = 0;  // a one-shot source is gone once it fired
            Fire(id);
        }
    });
    g_Timers[id] = {HostTimeMs() + ms, std::move(fn), source};
    return id;
}

void InvalidateMainTimer(MainTimerId id)
{
    const auto it = g_Timers.find(id);
    if (it == g_Timers.end())
        return;
    if (it->second.source)
        MainRunLoop().RemoveSource(it->second.source);
    g_Timers.erase(it);
}

bool IsMainTimerValid(MainTimerId id)
{
    return g_Timers.count(id) != 0;
}

int FireDueMainTimers()
{
    int fired = 0;
    for (;;) {
        MainTimerId due = 0;
        std::int64_t earliest = HostTimeMs();
        for (const auto& [id, entry] : g_Timers) {
            if (entry.dueMs <= earliest) {
                earliest = entry.dueMs;
                due = id;
            }
        }
        if (!due)
            return fired;
        if (g_Timers[due].source)
            MainRunLoop().RemoveSource(g_Timers[due].source);
        g_Timers[due].source = 0;
        Fire(due);
        ++fired;
    }
}

} // namespace Platform
