#include "server/core/ServerThread.h"

#include <gtest/gtest.h>

#include <climits>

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
