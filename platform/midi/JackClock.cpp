#include "platform/midi/JackClock.h"

namespace Platform {
namespace {

// An event read from a cycle is at most the input ring's backlog old: a minute off the
// clock is no time of a real event.
constexpr std::int64_t kFarUs = 60ll * 1000 * 1000;

// Two host reads this close hold JACK's between them to well within a frame; a thread
// that ran on without losing the processor gets there at the first try.
constexpr std::uint64_t kTogetherNs = 20000;
constexpr int kTries = 4;

} // namespace

ClockPair ReadTogether(std::uint64_t (*jackUs)(), std::uint64_t (*hostNs)())
{
    ClockPair best{};
    std::uint64_t bestApart = ~0ull;
    for (int i = 0; i < kTries && bestApart > kTogetherNs; ++i) {
        const std::uint64_t before = hostNs();
        const std::uint64_t jack = jackUs();
        const std::uint64_t after = hostNs();
        const std::uint64_t apart = after >= before ? after - before : 0;
        if (apart < bestApart) {
            bestApart = apart;
            best = {jack, before + apart / 2};
        }
    }
    return best;
}

std::uint64_t HostTimeOfJackTime(std::uint64_t jackUs, ClockPair now)
{
    if (jackUs == 0)
        return now.hostNs;
    // The unsigned difference read as signed: how far from now, either way.
    const auto sinceUs = static_cast<std::int64_t>(jackUs - now.jackUs);
    if (sinceUs < -kFarUs || sinceUs > kFarUs)
        return now.hostNs;
    const std::int64_t sinceNs = sinceUs * 1000;
    if (sinceNs < 0 && std::uint64_t(-sinceNs) >= now.hostNs)
        return now.hostNs;
    return now.hostNs + static_cast<std::uint64_t>(sinceNs);
}

std::uint64_t JackTimeOfHostTime(std::uint64_t hostNs, ClockPair now)
{
    const std::uint64_t aheadUs = hostNs > now.hostNs ? (hostNs - now.hostNs) / 1000 : 0;
    return aheadUs == 0 ? 0 : now.jackUs + aheadUs;
}

} // namespace Platform
