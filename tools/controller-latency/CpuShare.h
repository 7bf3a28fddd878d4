#pragma once
// CPU time of other processes, read from /proc, for the benchmark's share figures: the
// scheduler's nanosecond run times of every thread, so that a process idling at a few
// microseconds per tick still gives a figure.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace Bench {

// Nanoseconds the process's threads have run so far; 0 when it is gone.
std::uint64_t CpuNanos(pid_t pid);
// A process named name that shares the HOME of the process pid (a program it launched
// detached, which is no longer its child); 0 when none.
pid_t FindCompanion(pid_t pid, const std::string& name);

} // namespace Bench
