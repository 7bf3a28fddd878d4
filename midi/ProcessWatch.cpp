#include "midi/ProcessWatch.h"

#include "midi/Process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Process {
namespace {

int OpenPidFd(int pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool Readable(int fd)
{
    pollfd one{fd, POLLIN, 0};
    return poll(&one, 1, 0) > 0;
}

} // namespace

ProcessWatch::ProcessWatch(Platform::RunLoop& loop, std::function<void()> onEnd)
    : m_Loop(loop), m_OnEnd(std::move(onEnd))
{
}

ProcessWatch::~ProcessWatch()
{
    Forget();
}

bool ProcessWatch::IsAlive(int pid)
{
    if (pid <= 0)
        return false;
    if (pid != m_Pid)
        Watch(pid);
    if (m_Probe)
        return IsProcessAlive(pid);
    return !m_Ended;
}

void ProcessWatch::Watch(int pid)
{
    Forget();
    m_Pid = pid;
    m_Fd = OpenPidFd(pid);
    if (m_Fd < 0) {
        // No such process is an answer; anything else (no pidfds, not allowed) is not.
        m_Ended = errno == ESRCH;
        m_Probe = !m_Ended;
        return;
    }
    if (Readable(m_Fd)) {
        m_Ended = true;
        return;
    }
    m_Source = m_Loop.AddFdSource(m_Fd, [this] {
        // A pidfd stays readable: one report is enough.
        m_Ended = true;
        m_Loop.RemoveSource(m_Source);
        m_Source = 0;
        if (m_OnEnd)
            m_OnEnd();
    });
}

void ProcessWatch::Forget()
{
    if (m_Source != 0)
        m_Loop.RemoveSource(m_Source);
    if (m_Fd >= 0)
        close(m_Fd);
    m_Source = 0;
    m_Fd = -1;
    m_Pid = 0;
    m_Ended = false;
    m_Probe = false;
}

} // namespace Process
