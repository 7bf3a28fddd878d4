#include "platform/folders/LibraryMigration.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Platform {
namespace {

class Fd {
public:
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    Fd(Fd&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }
    bool Valid() const { return m_Fd >= 0; }

private:
    int m_Fd;
};

int OpenFolderAt(int dir, const char* name)
{
    return openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> Names(int dir)
{
    std::vector<std::string> names;
    const int copy = dup(dir);
    if (copy < 0)
        return names;
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return names;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(listing);
    return names;
}

bool KindAt(int dir, const std::string& name, mode_t& kind)
{
    struct stat st{};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    kind = st.st_mode & S_IFMT;
    return true;
}

// Moves one entry without ever replacing what is at the destination.
bool MoveWithoutReplacing(int from, const std::string& name, int to)
{
    if (renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (linkat(from, name.c_str(), to, name.c_str(), 0) != 0)
        return false;
    unlinkat(from, name.c_str(), 0);
    return true;
}

bool CopyFileAcross(int from, const std::string& name, int to)
{
    // Without waiting: a FIFO among the files would hold the copy until someone writes.
    Fd in(openat(from, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!in.Valid() || fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Fd out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
    if (!out.Valid())
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in.Get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        bool written = got > 0;
        for (ssize_t done = 0; written && done < got;) {
            const ssize_t put = write(out.Get(), buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            written = put > 0;
            done += written ? put : 0;
        }
        if (!written) {
            // Half a copy is no copy: the original stays.
            unlinkat(to, name.c_str(), 0);
            return false;
        }
    }
    if (fsync(out.Get()) != 0) {
        unlinkat(to, name.c_str(), 0);
        return false;
    }
    unlinkat(from, name.c_str(), 0);
    return true;
}

void MoveContents(int from, int to, int depth);

void MoveOne(int from, const std::string& name, int to, int depth)
{
    if (MoveWithoutReplacing(from, name, to))
        return;
    const int why = errno;
    mode_t kind = 0;
    if (!KindAt(from, name, kind))
        return;  // gone meanwhile (another process moved it)
    if (why == EXDEV && kind == S_IFREG) {
        CopyFileAcross(from, name, to);
        return;
    }
    if (kind != S_IFDIR || (why != EEXIST && why != ENOTEMPTY && why != EXDEV))
        return;
    if (why == EXDEV)
        mkdirat(to, name.c_str(), 0755);
    Fd inner(OpenFolderAt(from, name.c_str()));
    Fd target(OpenFolderAt(to, name.c_str()));
    if (!inner.Valid() || !target.Valid())
        return;  // a file of that name in the way: both stay
    MoveContents(inner.Get(), target.Get(), depth + 1);
    unlinkat(from, name.c_str(), AT_REMOVEDIR);  // fails, harmlessly, when something stayed
}

void MoveContents(int from, int to, int depth)
{
    if (depth > 64)
        return;
    for (const std::string& name : Names(from))
        MoveOne(from, name, to, depth);
}

// The folders of a relative path below base, each opened without following a link;
// fewer than the path has names when one is missing or no folder.
std::vector<Fd> OpenChain(const std::string& base, const std::string& relative)
{
    std::vector<Fd> chain;
    chain.emplace_back(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t start = 0; chain.back().Valid() && start < relative.size();) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string name = relative.substr(start, end - start);
        chain.emplace_back(OpenFolderAt(chain.back().Get(), name.c_str()));
        start = end + 1;
    }
    if (!chain.back().Valid())
        chain.pop_back();
    return chain;
}

std::vector<std::string> NamesOf(const std::string& relative)
{
    std::vector<std::string> names;
    for (std::size_t start = 0; start < relative.size();) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        names.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace

bool MoveEntry(const std::string& base, const std::string& from, const std::string& name, const std::string& to)
{
    const std::vector<std::string> names = NamesOf(from);
    const std::vector<Fd> chain = OpenChain(base, from);
    mode_t kind = 0;
    if (chain.size() != names.size() + 1 || !KindAt(chain.back().Get(), name, kind))
        return false;
    Fd target(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.Valid())
        return false;
    MoveOne(chain.back().Get(), name, target.Get(), 0);
    // The folders the move emptied go, innermost first; one still holding anything ends it.
    for (std::size_t i = names.size(); i > 0; --i)
        if (unlinkat(chain[i - 1].Get(), names[i - 1].c_str(), AT_REMOVEDIR) != 0)
            break;
    return true;
}

} // namespace Platform
