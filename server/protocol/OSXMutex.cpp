#include "server/protocol/OSXMutex.h"

#include "midi/Errors.h"
#include "platform/core/HostTime.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
    const std::string object = "/" + name;
    m_Fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_Fd < 0)
        FailToOpen(name, errno);
    // Another user's object of that name could be held by them for ever.
    struct stat st{};
    const int error = fstat(m_Fd, &st) != 0 ? errno : st.st_uid != geteuid() ? EACCES : 0;
    if (error != 0) {
        close(m_Fd);
        FailToOpen(name, error);
    }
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
        if (errno != EINTR)
            return false;
    }
}

bool OSXMutex::Lock(int ms)
{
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
