/*
 * Implements a lock between processes with flock on an open descriptor; since flock has no
 * timeout, Lock polls the non-blocking TryLock and sleeps between tries.
 */
#include "server/protocol/OSXMutex.h"

#include "midi/Errors.h"
#include "platform/core/HostTime.h"
#include "platform/core/UserObjects.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Process {
namespace {

constexpr int kRetryMs = 10;

[[noreturn]] void FailToOpen(const std::string& name, int error)
{
    char message[512];
    std::snprintf(message, sizeof message, "unable to open semaphore \"%s\" - errno %d\n", name.c_str(), error);
    throw GeneralError(message);
}

} // namespace

OSXMutex::OSXMutex(const std::string& name)
{
    // In this user's own folder: no other user can make the name first, take the lock
    // or hold it.
    m_Fd = Platform::OpenUserObject(name, true);
    if (m_Fd < 0)
        FailToOpen(name, errno);
}

OSXMutex::~OSXMutex()
{
    close(m_Fd);
}

bool OSXMutex::TryLock()
{
    for (;;) {
        if (flock(m_Fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        // A signal only interrupts the call, so it is repeated; any other error, a lock held
        // elsewhere included, counts as a failed try.
        if (errno != EINTR)
            return false;
    }
}

bool OSXMutex::Lock(int ms)
{
    // Rounds down: 25 ms gives 2 tries, and 5 ms gives 0, which still makes one try before giving
    // up.
    const int tries = ms / kRetryMs;
    for (int failed = 0;;) {
        if (TryLock())
            return true;
        Platform::SleepMs(kRetryMs);
        if (ms > 0 && ++failed >= tries)
            return false;
    }
}

void OSXMutex::Unlock()
{
    flock(m_Fd, LOCK_UN);
}

IMutex* CreateIMutex(const char* name)
{
    return new OSXMutex(name);
}

} // namespace Process
