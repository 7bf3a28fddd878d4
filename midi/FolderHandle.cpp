/*
 * Works on one folder through system calls relative to the descriptor in m_Fd, and reports a
 * failed call as false or nullopt. Read returns the text with the file's identity, size and time;
 * a caller can hand that record to Unchanged before it calls Replace or Remove. Replace and Create
 * both write through WriteNew, which insists on a name not yet in use.
 */
#include "midi/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write may take fewer bytes than offered: if 60 of 100 are taken, the next round offers
        // the last 40. A result of 0 counts as failure, so the loop cannot spin without progress.
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= std::size_t(n);
    }
    return true;
}

std::int64_t Nanoseconds(const struct timespec& time)
{
    // Widened before the multiplication, so the product is formed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

std::optional<FolderHandle> FolderHandle::Open(const std::string& path, bool create)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    int fd = open(path.c_str(), kFolderFlags);
    if (fd < 0 && errno == ENOENT && create) {
        // For /a/b the parent is /a and the name b; for /b the parent is the root. A path ending
        // in a slash leaves the name empty, and nothing is made.
        const std::size_t slash = path.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        const int parentFd = open(parent.c_str(), kFolderFlags);
        if (parentFd < 0)
            return std::nullopt;
        // EEXIST is accepted because another program may have made the folder since the first
        // open. It also comes up for a link whose target is missing, which O_NOFOLLOW then
        // refuses.
        if (!name.empty() && (mkdirat(parentFd, name.c_str(), 0755) == 0 || errno == EEXIST))
            fd = openat(parentFd, name.c_str(), kFolderFlags | O_NOFOLLOW);
        close(parentFd);
    }
    if (fd < 0)
        return std::nullopt;
    return FolderHandle(fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    // The descriptor held until now passes to other, whose destructor closes it.
    std::swap(m_Fd, other.m_Fd);
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (m_Fd >= 0)
        close(m_Fd);
}

bool FolderHandle::Exists(const std::string& name) const
{
    struct stat status{};
    return fstatat(m_Fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<FolderHandle::File> FolderHandle::Read(const std::string& name, std::size_t maxBytes) const
{
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the
    // regular-file test below then turns it away.
    const int fd = openat(m_Fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status{};
    std::optional<File> file;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && std::size_t(status.st_size) <= maxBytes) {
        file = File{{}, status.st_dev, status.st_ino, std::uint64_t(status.st_size), Nanoseconds(status.st_mtim),
                    unsigned(status.st_mode & 07777)};
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // The limit is checked again because the file may grow after fstat. With maxBytes 100
            // and 90 bytes held, a further 20 discard the whole result instead of cutting it
            // short.
            if (n < 0 || file->text.size() + std::size_t(n) > maxBytes) {
                file.reset();
                break;
            }
            if (n == 0)
                break;
            file->text.append(buffer, std::size_t(n));
        }
    }
    close(fd);
    return file;
}

bool FolderHandle::Unchanged(const std::string& name, const File& read) const
{
    struct stat status{};
    // A record taken before a Replace no longer matches after it: the new file existed beside the
    // old one, so its inode differs. Permission bits are not compared.
    return fstatat(m_Fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
           status.st_dev == read.device && status.st_ino == read.inode && std::uint64_t(status.st_size) == read.size &&
           Nanoseconds(status.st_mtim) == read.modifiedNs;
}

bool FolderHandle::WriteNew(const std::string& name, const std::string& text, unsigned mode) const
{
    const int fd = openat(m_Fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The mode as asked, whatever the process's mask took away.
    const bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool FolderHandle::Replace(const std::string& name, const std::string& text, unsigned mode) const
{
    // For a.txt this is .a.txt.new. Being in the same folder keeps the rename within one file
    // system, and a leftover must go first because WriteNew refuses a name that exists.
    const std::string temporary = "." + name + ".new";
    unlinkat(m_Fd, temporary.c_str(), 0);  // left by an earlier run that stopped half-way
    if (!WriteNew(temporary, text, mode)) {
        unlinkat(m_Fd, temporary.c_str(), 0);
        return false;
    }
    if (renameat(m_Fd, temporary.c_str(), m_Fd, name.c_str()) != 0) {
        unlinkat(m_Fd, temporary.c_str(), 0);
        return false;
    }
    return true;
}

bool FolderHandle::Create(const std::string& name, const std::string& text, unsigned mode) const
{
    if (WriteNew(name, text, mode))
        return true;
    if (errno != EEXIST)
        unlinkat(m_Fd, name.c_str(), 0);
    return false;
}

bool FolderHandle::Remove(const std::string& name, bool folder) const
{
    return unlinkat(m_Fd, name.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}
