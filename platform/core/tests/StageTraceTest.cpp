#include "platform/core/StageTrace.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <thread>
#include <vector>

namespace {

using namespace Platform::StageTrace;

// Marks from several threads, the first before the trace is open (dropped), land in the
// program's file and read back in time order; a folder without traces reads as none.
TEST(StageTrace, MarksOfAllThreadsReadBackInTimeOrderOnceOpened)
{
    Mark(kJackInput);
    Testing::TempFolder folder;
    ASSERT_EQ(setenv("QUORVEL_STAGE_TRACE", folder.Path().c_str(), 1), 0);
    Open("stage-trace-test");
    unsetenv("QUORVEL_STAGE_TRACE");

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                Mark(kTickStart);
        });
    for (std::thread& thread : threads)
        thread.join();
    Mark(kClientParam);

    const std::vector<Record> records = ReadAll(folder.Path());
    ASSERT_EQ(records.size(), 401u);
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        EXPECT_LE(records[i].nanos, records[i + 1].nanos);
        EXPECT_EQ(records[i].stage, kTickStart);
    }
    EXPECT_EQ(records.back().stage, kClientParam);

    Testing::TempFolder empty;
    EXPECT_TRUE(ReadAll(empty.Path()).empty());
    EXPECT_TRUE(ReadAll(empty.Path() + "/missing").empty());
}

} // namespace
