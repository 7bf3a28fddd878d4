#pragma once
// A thread that sleeps nearly all the time and must answer at once when woken (the
// server's tick, a wrapper's connection thread) asks the scheduler for a short time
// slice: on a loaded machine a thread woken with a short slice preempts a busy CPU's
// thread at once, where one with the default slice waits for that thread's slice to end
// (milliseconds). It takes no privilege and no more CPU time than before; a system whose
// scheduler keeps no slice per thread ignores it.
//
// Thread contract: acts on the calling thread only; any thread, but only on threads the
// caller owns (never a host's).
namespace Platform {

// The slice asked for, in microseconds.
constexpr int kShortSliceUs = 100;

// Asks for the short slice; false when the system refused it. A thread that runs with
// another policy than the default time sharing (real-time, batch, idle) is left alone.
bool RequestShortWakeLatency();

} // namespace Platform
