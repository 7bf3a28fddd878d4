#include "server/core/ServerThread.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

TEST(ServerThread, ElapsedTimeIsTheClocksStepNeverNegativeAndBounded)
{
    struct Case {
        std::int64_t previous, now;
        long elapsed;
    } cases[] = {
        {0, 123456789, 123456789},                  // the first tick passes the clock itself
        {1000, 1005, 5},
        {1000, 1000, 0},
        {5000, 4000, 0},                             // a clock that went back gives 0
        {0, std::int64_t(INT_MAX) + 10, INT_MAX},    // capped to 32 bits
    };
    for (const Case& c : cases) {
        std::int64_t previous = c.previous;
        EXPECT_EQ(ServerThread::Elapsed(previous, c.now), c.elapsed) << c.previous << " -> " << c.now;
        EXPECT_EQ(previous, c.now) << "the reading becomes the previous one";
    }
}

// Early ticks: a lone one starts at once; back to back they may use the spare time of
// kEarlyTickBurst spacings, then average one a spacing; time spare beyond the burst is
// not kept, and a clock that went back gives no spare time.
TEST(ServerThread, EarlyTicksComeAtOnceUntilTheirSpareTimeIsUsedThenOneASpacing)
{
    constexpr std::uint64_t kUs = 1000;
    constexpr std::uint64_t kSpacing = ServerThread::kEarlyTickSpacingUs * kUs;
    static_assert(ServerThread::kEarlyTickBurst == 4, "the table counts four");
    struct Step {
        std::uint64_t sinceUs;  // after the previous tick started
        std::uint64_t restUs;
    };
    const struct Case {
        const char* what;
        std::uint64_t creditUs;
        std::vector<Step> steps;
    } cases[] = {
        {"a lone move after a regular tick", 0, {{1000, 0}}},
        {"a move 100 us after a quiet tick", 4 * 500, {{100, 0}}},
        {"a flood after a quiet while", 0, {{5000, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 500}, {0, 500}, {100, 400}}},
        {"a flood with no spare time", 0, {{0, 500}, {0, 500}, {500, 0}, {250, 250}}},
        {"spare time is capped", 0, {{60000000, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 500}}},
    };
    for (const Case& c : cases) {
        std::uint64_t credit = c.creditUs * kUs;
        std::uint64_t previous = 1000000000;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const std::uint64_t now = previous + c.steps[i].sinceUs * kUs;
            const std::uint64_t rest = ServerThread::EarlyTickRest(credit, previous, now);
            EXPECT_EQ(rest, c.steps[i].restUs * kUs) << c.what << ", tick " << i;
            EXPECT_LE(credit, 4 * kSpacing) << c.what;
            previous = now + rest;
        }
    }
    std::uint64_t credit = 0;
    EXPECT_EQ(ServerThread::EarlyTickRest(credit, 2000000, 1000000), kSpacing) << "a clock that went back";
}
