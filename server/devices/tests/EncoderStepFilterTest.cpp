// The encoder step filter of the USB encoder models, one table of cases for every table
// that uses it, with the time stamps injected.
#include "server/devices/tests/EncoderStepFilterTest.h"

#include <gtest/gtest.h>

namespace UsbModelTest {

namespace {

constexpr std::uint64_t MS = 1000000;
// Far from the slot's start: the first movement is never quick.
constexpr std::uint64_t T0 = 10000 * MS;

struct Move {
    int slot;
    int step;
    std::uint64_t atMs;  // after T0
    int expected;
};

struct FilterCase {
    const char* behaviour;
    int acceleration;
    std::vector<Move> moves;
};

const std::vector<FilterCase>& Cases()
{
    static const std::vector<FilterCase> cases{
        {"a reversal within 20 ms is zeroed; the next step after it passes", 0, {{3, 1, 0, 1}, {3, -1, 10, 0}, {3, -1, 40, -1}}},
        {"a reversal 20 ms later passes", 0, {{3, 1, 0, 1}, {3, -1, 20, -1}}},
        {"slots are apart", 0, {{1, 1, 0, 1}, {2, -1, 5, -1}}},
        {"setting 2, 10 ms apart: x3", 2, {{4, 1, 0, 1}, {4, 1, 10, 3}}},
        {"setting 2, 15 ms apart: still x3", 2, {{4, 1, 0, 1}, {4, 1, 15, 3}}},
        {"setting 2, 20 ms apart: x2", 2, {{4, 1, 0, 1}, {4, 1, 20, 2}}},
        {"setting 2, 30 ms apart: x1", 2, {{4, 1, 0, 1}, {4, 1, 30, 1}}},
        {"setting 1, 10 ms apart: x2", 1, {{4, 1, 0, 1}, {4, 1, 10, 2}}},
        {"setting 1, 25 ms apart: x2, 26 ms: x1", 1, {{4, 1, 0, 1}, {4, 1, 25, 2}, {4, 1, 51, 1}}},
        {"off: no acceleration", 0, {{4, 2, 0, 2}, {4, 2, 5, 2}}},
        {"a time stamp before the last one: no acceleration", 2, {{5, 1, 100, 1}, {5, 1, 90, 1}}},
        {"the dial has its own slot 0", 2, {{0, -1, 0, -1}, {0, -1, 10, -3}}},
    };
    return cases;
}

} // namespace

void ExpectEncoderFilter(const std::function<int(int, int, std::uint64_t)>& handle,
                         const std::function<void(int)>& setAcceleration)
{
    std::uint64_t base = T0;
    for (const FilterCase& c : Cases()) {
        setAcceleration(c.acceleration);
        for (const Move& move : c.moves)
            EXPECT_EQ(handle(move.slot, move.step, base + move.atMs * MS), move.expected)
                << c.behaviour << " (at " << move.atMs << " ms)";
        // Each case starts a second after the last one, every slot at rest.
        base += 1000 * MS;
    }
    setAcceleration(0);
}

} // namespace UsbModelTest

TEST(EncoderStepFilter, FiltersAndAcceleratesByTheTimeBetweenSteps)
{
    EncoderStepFilter filter;
    int acceleration = 0;
    UsbModelTest::ExpectEncoderFilter(
        [&](int slot, int step, std::uint64_t ts) { return filter.HandleEncoder(slot, step, ts, acceleration); },
        [&](int a) { acceleration = a; });
}
