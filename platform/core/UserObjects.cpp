#include "platform/core/UserObjects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Platform {
namespace {

constexpr const char* kRuntimeName = "quorvel";
constexpr const char* kSharedMemory = "/dev/shm";

// Opens the folder name in parent, made first when missing: a directory of this user's
// that nobody else may enter or write to, never a link. -1 with errno set (EACCES for one
// that is not this user's alone).
int OpenPrivateFolder(int parent, const std::string& name)
{
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            errno = EACCES;
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 0077) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// The folder name in parentPath; with owned, only where parentPath is this user's too (a
// runtime folder is; one of another user's, left in the variable by su, is not ours to fill).
int OpenIn(const char* parentPath, const std::string& name, bool owned)
{
    const int parent = open(parentPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return -1;
    struct stat st{};
    if (owned && (fstat(parent, &st) != 0 || st.st_uid != geteuid())) {
        close(parent);
        errno = EACCES;
        return -1;
    }
    const int fd = OpenPrivateFolder(parent, name);
    const int error = errno;
    close(parent);
    errno = error;
    return fd;
}

struct Folder {
    int fd = -1;
    std::string path;
    std::string why;  // when there is none

    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The runtime folder's when the session has a runtime folder of this user's; else the
// one in the shared-memory folder. errno is kept from the failure when there is none.
void OpenFolder(Folder& folder)
{
    if (const char* base = std::getenv("XDG_RUNTIME_DIR"); base != nullptr && base[0] == '/') {
        folder.fd = OpenIn(base, kRuntimeName, true);
        if (folder.fd >= 0) {
            folder.path = std::string(base) + "/" + kRuntimeName;
            return;
        }
    }
    const std::string name = "quorvel-" + std::to_string(geteuid());
    const std::string path = std::string(kSharedMemory) + "/" + name;
    folder.fd = OpenIn(kSharedMemory, name, false);
    if (folder.fd >= 0) {
        folder.path = path;
        return;
    }
    const int error = errno;
    if (error == EACCES)
        folder.why = "the folder " + path +
                     " belongs to another user or others may enter it, so Quorvel cannot keep its shared memory "
                     "and locks there: have it removed, or start Quorvel in a login session (XDG_RUNTIME_DIR names "
                     "your own runtime folder)";
    else
        folder.why = "Quorvel cannot use the folder " + path + " for its shared memory and locks: " + std::strerror(error);
    errno = error;
}

void TellOnce(const std::string& why)
{
    static std::atomic<bool> told{false};
    if (!why.empty() && !told.exchange(true))
        std::fprintf(stderr, "%s\n", why.c_str());
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

std::string UserObjectFolder(std::string* why)
{
    Folder folder;
    OpenFolder(folder);
    if (why != nullptr)
        *why = folder.why;
    return folder.fd >= 0 ? folder.path : std::string();
}

std::string UserObjectPath(const std::string& name)
{
    const std::string folder = UserObjectFolder();
    return folder.empty() ? folder : folder + "/" + name;
}

int OpenUserObject(const std::string& name, bool create)
{
    if (!IsPlainName(name)) {
        errno = EINVAL;
        return -1;
    }
    Folder folder;
    OpenFolder(folder);
    if (folder.fd < 0) {
        const int error = errno;
        TellOnce(folder.why);
        errno = error;
        return -1;
    }
    const int fd = openat(folder.fd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            errno = EACCES;
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

bool RemoveUserObject(const std::string& name)
{
    if (!IsPlainName(name))
        return false;
    Folder folder;
    OpenFolder(folder);
    return folder.fd >= 0 && unlinkat(folder.fd, name.c_str(), 0) == 0;
}

} // namespace Platform
