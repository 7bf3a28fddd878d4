// When the server starts the MIDI client program: first at the first scan, again at a
// scan that finds it gone, never while the one just started is still coming up, and at
// most three times a minute.
#include "server/midiclient/MidiClientLaunches.h"

#include <gtest/gtest.h>

namespace {

struct Scan {
    std::int64_t atMs;
    bool running;      // its process id names a live process
    bool loadPending;  // the load request raised with the last start is still up
    bool launches;     // what the scan does
    const char* why;
};

} // namespace

TEST(MidiClientLaunches, AProgramThatIsGoneIsStartedAgainAtMostThreeTimesAMinute)
{
    const Scan scans[] = {
        {0, false, false, true, "the first scan starts it"},
        {600, false, true, false, "started 600 ms ago and not up yet"},
        {1200, true, false, false, "it runs"},
        {5000, false, false, true, "killed: started again at once"},
        {5500, false, true, false, "coming up"},
        {15000, false, true, true, "never came up within ten seconds"},
        {15100, false, false, false, "a fourth start within the minute of the first"},
        {59999, false, false, false, "still within that minute"},
        {60000, false, false, true, "the first start is a minute old"},
        {60100, false, false, false, "three starts in the last minute again"},
    };
    MidiClientLaunches launches;
    for (const Scan& scan : scans) {
        SCOPED_TRACE(scan.why);
        EXPECT_EQ(launches.ShouldLaunch(scan.running, scan.loadPending, scan.atMs), scan.launches) << scan.atMs;
        if (scan.launches)
            launches.Launched(scan.atMs);
    }
}
