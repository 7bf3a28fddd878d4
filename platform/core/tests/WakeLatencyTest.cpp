// The short slice asked for a thread that must answer at once: it is its own, and the
// thread keeps its policy and nice value; a thread of another policy is left alone.
#include "platform/core/WakeLatency.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace {

// The kernel's scheduling attributes of a thread (its first version, 48 bytes);
// <linux/sched/types.h> cannot be included beside the C library's <sched.h>.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime, sched_deadline, sched_period;
};

SchedAttr Attributes()
{
    SchedAttr attr{};
    EXPECT_EQ(syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0), 0);
    return attr;
}

} // namespace

TEST(WakeLatency, AThreadGetsTheShortSliceAndKeepsItsPolicyAndNiceValue)
{
    // As the test was started (a run under nice starts above 0).
    const int started = Attributes().sched_nice;
    const int raised = started < 17 ? started + 3 : 19;
    std::thread([raised] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), raised), 0);
        const SchedAttr before = Attributes();
        EXPECT_TRUE(Platform::RequestShortWakeLatency());
        const SchedAttr after = Attributes();
        EXPECT_EQ(after.sched_policy, unsigned(SCHED_OTHER));
        EXPECT_EQ(after.sched_nice, raised);
        // A scheduler that keeps a slice per thread reports it; another, what it did before.
        EXPECT_TRUE(after.sched_runtime == Platform::kShortSliceUs * 1000ull ||
                    after.sched_runtime == before.sched_runtime)
            << after.sched_runtime;
    }).join();
    EXPECT_EQ(Attributes().sched_nice, started) << "the other threads are not touched";
}

TEST(WakeLatency, AThreadOfAnotherPolicyIsLeftAlone)
{
    std::thread([] {
        const sched_param none{};
        ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &none), 0);
        const SchedAttr before = Attributes();
        EXPECT_FALSE(Platform::RequestShortWakeLatency());
        const SchedAttr after = Attributes();
        EXPECT_EQ(after.sched_policy, unsigned(SCHED_BATCH));
        EXPECT_EQ(after.sched_runtime, before.sched_runtime);
    }).join();
}
