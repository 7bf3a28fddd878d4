#pragma once
// Whether one other process still runs, for code that asks every few milliseconds: the
// process's pidfd, which becomes readable when the process ends, is a source of the
// asking thread's run loop, so the loop's own wait notices the end and the question
// costs no system call. Where pidfds are missing, every question is a signal-0 probe
// (Process::IsProcessAlive).
//
// Thread contract: the thread whose run loop it was made on, only.
#include "platform/core/RunLoop.h"

#include <functional>

namespace Process {

class ProcessWatch {
public:
    // onEnd, when given, runs on the loop when it sees the watched process end.
    explicit ProcessWatch(Platform::RunLoop& loop, std::function<void()> onEnd = {});
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // As Process::IsProcessAlive(pid), except that a process that has ended but is not
    // yet reaped counts as gone. A pid other than the last one asked about is looked up
    // afresh; the end of a watched process is seen once the loop has run.
    bool IsAlive(int pid);
    // Whether the end of the process last asked about reaches the loop by itself; false
    // while every question is a probe.
    bool EndReachesLoop() const { return m_Pid > 0 && !m_Probe; }

private:
    void Watch(int pid);
    void Forget();

    Platform::RunLoop& m_Loop;
    std::function<void()> m_OnEnd;
    int m_Pid = 0;
    int m_Fd = -1;
    Platform::RunLoop::SourceId m_Source = 0;
    bool m_Ended = false;
    bool m_Probe = false;  // no pidfd for this pid: probe on every question
};

} // namespace Process
