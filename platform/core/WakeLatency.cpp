#include "platform/core/WakeLatency.h"

#include <linux/sched.h>
#include <linux/sched/types.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace Platform {

bool RequestShortWakeLatency()
{
    sched_attr attr;
    std::memset(&attr, 0, sizeof attr);
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.sched_policy != SCHED_NORMAL)
        return false;
    // The fair scheduler's slice request; policy, nice and what a fork inherits stay as
    // they are.
    attr.size = sizeof attr;
    attr.sched_flags &= SCHED_FLAG_RESET_ON_FORK;
    attr.sched_runtime = std::uint64_t(kShortSliceUs) * 1000;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace Platform
