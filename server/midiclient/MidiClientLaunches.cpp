/*
 * Limits program starts over a sliding minute, kept as a short queue of start times.
 */
#include "server/midiclient/MidiClientLaunches.h"

namespace {

constexpr std::int64_t kMinuteMs = 60000;

} // namespace

bool MidiClientLaunches::ShouldLaunch(bool running, bool loadPending, std::int64_t nowMs) const
{
    if (running)
        return false;
    if (!m_Launches.empty() && loadPending && nowMs - m_Launches.back() < kStartingMs)
        return false;
    // With starts at 0, 5000 and 15000, a scan at 59999 is refused and one at 60000 passes.
    return m_Launches.size() < std::size_t(kPerMinute) || nowMs - m_Launches.front() >= kMinuteMs;
}

void MidiClientLaunches::Launched(std::int64_t nowMs)
{
    m_Launches.push_back(nowMs);
    while (m_Launches.size() > std::size_t(kPerMinute))
        m_Launches.pop_front();
}
