#pragma once
// CPU time of other processes, read from /proc, for the benchmark's share figures: the
// scheduler's nanosecond run times of every thread, so that a process idling at a few
// microseconds per tick still gives a figure.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace Bench {

// Nanoseconds each thread of the process has run so far, by thread id; empty when it is gone.
std::map<pid_t, std::uint64_t> ThreadNanos(pid_t pid);
// Nanoseconds one thread of this process has run so far.
std::uint64_t OwnThreadNanos(pid_t tid);
// A process named name that shares the HOME of the process pid (a program it launched
// detached, which is no longer its child); 0 when none.
pid_t FindCompanion(pid_t pid, const std::string& name);

} // namespace Bench
