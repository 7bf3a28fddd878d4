// An event's time between JACK's clock and the host clock, whatever the library gives.
#include "platform/midi/JackClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace Platform;

// JACK's clock at 3,700 s since boot, the host clock at 5,000 s.
constexpr ClockPair kNow{3700000000ull, 5000000000000ull};

TEST(JackClock, AJackTimeIsPlacedOnTheHostClockAndOneTheLibraryCouldNotPlaceIsNow)
{
    struct Case {
        const char* what;
        std::uint64_t jackUs;
        std::uint64_t hostNs;
    };
    const Case cases[] = {
        {"now", kNow.jackUs, kNow.hostNs},
        {"2 ms ago", kNow.jackUs - 2000, kNow.hostNs - 2000000},
        {"3 ms ahead", kNow.jackUs + 3000, kNow.hostNs + 3000000},
        {"0", 0, kNow.hostNs},
        // What PipeWire's JACK gave for a cycle at a server's start under load.
        {"near 2^63 / 1000 + now", 9223375726674194ull, kNow.hostNs},
        {"the largest", std::numeric_limits<std::uint64_t>::max(), kNow.hostNs},
        {"2^63", 1ull << 63, kNow.hostNs},
        {"two minutes ago", kNow.jackUs - 120000000, kNow.hostNs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostTimeOfJackTime(c.jackUs, kNow), c.hostNs) << c.what;
    // Before the host clock's start: now.
    EXPECT_EQ(HostTimeOfJackTime(999000, {1000000, 500000}), 500000u);
}

TEST(JackClock, AHostTimeNowOrPastGoesAsSoonAsPossibleAndOneAheadIsPlacedOnJacksClock)
{
    EXPECT_EQ(JackTimeOfHostTime(0, kNow), 0u);
    EXPECT_EQ(JackTimeOfHostTime(kNow.hostNs - 1, kNow), 0u);
    EXPECT_EQ(JackTimeOfHostTime(kNow.hostNs + 999, kNow), 0u);
    EXPECT_EQ(JackTimeOfHostTime(kNow.hostNs + 40000000, kNow), kNow.jackUs + 40000);
    EXPECT_EQ(JackTimeOfHostTime(std::numeric_limits<std::uint64_t>::max(), kNow),
              kNow.jackUs + (std::numeric_limits<std::uint64_t>::max() - kNow.hostNs) / 1000);
}

// Clocks that give what a case scripts, one read after another.
std::vector<std::uint64_t> g_HostReads, g_JackReads;
std::size_t g_HostRead = 0, g_JackRead = 0;

std::uint64_t ScriptedHost()
{
    return g_HostReads.at(g_HostRead++);
}

std::uint64_t ScriptedJack()
{
    return g_JackReads.at(g_JackRead++);
}

TEST(JackClock, ClocksReadTogetherSkipAReadThatLostTheProcessorBetweenThem)
{
    struct Case {
        const char* what;
        std::vector<std::uint64_t> host, jack;
        ClockPair expected;
        std::size_t hostReads;
    };
    const Case cases[] = {
        {"close at once: one try", {1000000, 1004000}, {500}, {500, 1002000}, 2},
        // Preempted for 20 ms after JACK's read: taken as is, every time turned by the
        // pair would be 20 ms off.
        {"preempted, then close", {1000000, 21000000, 21010000, 21012000}, {1000, 21010}, {21010, 21011000}, 4},
        {"never close: the closest",
         {0, 30000000, 40000000, 45000000, 50000000, 90000000, 100000000, 140000000},
         {1, 2, 3, 4},
         {2, 42500000},
         8},
    };
    for (const Case& c : cases) {
        g_HostReads = c.host;
        g_JackReads = c.jack;
        g_HostRead = g_JackRead = 0;
        const ClockPair pair = ReadTogether(&ScriptedJack, &ScriptedHost);
        EXPECT_EQ(pair.jackUs, c.expected.jackUs) << c.what;
        EXPECT_EQ(pair.hostNs, c.expected.hostNs) << c.what;
        EXPECT_EQ(g_HostRead, c.hostReads) << c.what;
    }
}

} // namespace
