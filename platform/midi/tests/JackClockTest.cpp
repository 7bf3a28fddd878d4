// An event's time between JACK's clock and the host clock, whatever the library gives.
#include "platform/midi/JackClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

} // namespace
