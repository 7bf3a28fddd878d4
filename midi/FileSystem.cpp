#include "midi/FileSystem.h"

#include "midi/Errors.h"
#include "platform/core/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace {

// Where a chain of links from path ends (path itself when it is no link); nothing for a
// loop. The end need not exist.
std::optional<std::string> LinkTarget(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link);
        if (length < 0)
            return path;
        const std::string to(link, std::size_t(length));
        const std::size_t slash = path.find_last_of('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return std::nullopt;
}

unsigned NextTempNumber()
{
    static std::atomic<unsigned> next{0};
    return next++;
}

bool StatIs(const std::string& path, mode_t kind)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

bool LstatIs(const std::string& path, mode_t kind)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

bool IsRealDirectory(const std::string& path)
{
    return LstatIs(path, S_IFDIR);
}

// Entry names except "." and "..", joined to the directory as they are: a name from
// the disk must reach the same file, whatever characters it holds.
std::vector<std::string> Children(const std::string& path)
{
    std::vector<std::string> out;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return out;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        out.push_back(path + (path.empty() || path.back() == '/' ? "" : "/") + entry->d_name);
    }
    closedir(dir);
    return out;
}

bool CopyRegularFile(const std::string& source, const std::string& target, mode_t mode)
{
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    close(in);
    return close(out) == 0 && ok;
}

bool CopyTree(const std::string& source, const std::string& target)
{
    struct stat st{};
    if (lstat(source.c_str(), &st) != 0)
        return false;
    switch (st.st_mode & S_IFMT) {
    case S_IFLNK: {
        std::vector<char> link(std::size_t(st.st_size) + 1 > 4096 ? std::size_t(st.st_size) + 1 : 4096);
        const ssize_t n = readlink(source.c_str(), link.data(), link.size() - 1);
        if (n < 0)
            return false;
        link[std::size_t(n)] = 0;
        return symlink(link.data(), target.c_str()) == 0;
    }
    case S_IFREG:
        return CopyRegularFile(source, target, st.st_mode);
    case S_IFDIR: {
        if (mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return false;
        for (const auto& child : Children(source)) {
            const std::string name = child.substr(child.find_last_of('/') + 1);
            if (!CopyTree(child, target + "/" + name))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool FileExists(const std::string& path) { return StatIs(path, S_IFREG); }
bool DirectoryExists(const std::string& path) { return StatIs(path, S_IFDIR); }
bool FileOrDirExists(const std::string& path) { return FileExists(path) || DirectoryExists(path); }
bool IsSymlink(const std::string& path) { return LstatIs(path, S_IFLNK); }

bool IsDirectoryEmpty(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return true;
    bool empty = true;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

bool MakeDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string parent = GetDirectory(path);
    if (!parent.empty() && !DirectoryExists(parent))
        MakeDirectory(parent);
    return mkdir(path.c_str(), 0755) == 0;
}

void TraverseDirectory(const std::string& path, IFileCallback* callback)
{
    const std::vector<std::string> entries = Children(path);
    for (const auto& entry : entries)
        if (IsRealDirectory(entry) && callback->OnDirectory(entry))
            TraverseDirectory(entry, callback);
    for (const auto& entry : entries)
        if (LstatIs(entry, S_IFREG))
            callback->OnFile(entry);
}

void WriteableDir::OnFile(const std::string& path)
{
    if (!FileIsWritable(path))
        allWritable = false;
}

bool FileIsWritable(const std::string& path)
{
    if (IsRealDirectory(path)) {
        WriteableDir walker;
        TraverseDirectory(path, &walker);
        return walker.allWritable && access(path.c_str(), W_OK) == 0;
    }
    FILE* f = std::fopen(path.c_str(), "r+");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool DeleteFileOrDir(const std::string& path)
{
    if (IsRealDirectory(path)) {
        for (const auto& child : Children(path))
            DeleteFileOrDir(child);
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

bool CopyFileOrDir(const std::string& source, const std::string& target)
{
    struct stat st{};
    if (lstat(target.c_str(), &st) == 0 && !DeleteFileOrDir(target))
        return false;
    if (!DirectoryExists(GetDirectory(target)) && !GetDirectory(target).empty())
        return false;
    return CopyTree(source, target);
}

char PathSafeChar(char c)
{
    return std::strchr("/\\:*?\"<>|", c) && c != '\0' ? ' ' : c;
}

std::string AppendPath(const std::string& directory, const std::string& name)
{
    std::string out = directory;
    if (out.empty() || out.back() != '/')
        out += '/';
    for (char c : name)
        out += PathSafeChar(c);
    return out;
}

std::string GetDirectory(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace File {

Read::Read(const std::string& path, bool)
{
    // Only a regular file: a folder opens for reading too, and a FIFO would hold the
    // reader until someone writes to it.
    const std::optional<std::string> bytes = Platform::ReadRegularFile(path);
    if (!bytes)
        throw GeneralError("unable to read file: " + path);
    text = *bytes;
    data.assign(text.begin(), text.end());
    count = int(data.size());
}

Write::Write(const std::string& path, bool atomic) : m_Path(path)
{
    if (atomic)
        OpenBeside(path);
    else
        m_File = std::fopen(path.c_str(), "w");
    if (!m_File) {
        // No destructor runs for a constructor that throws: the folder is closed here,
        // and the reason of the failure (errno) is left for the caller.
        const int why = errno;
        if (m_Folder >= 0)
            close(m_Folder);
        errno = why;
        throw GeneralError("unable to write file: " + path);
    }
}

void Write::OpenBeside(const std::string& path)
{
    // A link stays a link: the file it leads to is the one replaced.
    const std::optional<std::string> target = LinkTarget(path);
    if (!target)
        return;
    const std::size_t slash = target->find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
    m_Name = slash == std::string::npos ? *target : target->substr(slash + 1);
    m_Folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Folder < 0 || m_Name.empty())
        return;
    // Made as any new file of the user's is (their umask holds); a file that is replaced
    // keeps its own mode, so that a private file never becomes readable to others.
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        m_TempName = m_Name + "." + std::to_string(getpid()) + "-" + std::to_string(NextTempNumber());
        fd = openat(m_Folder, m_TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    struct stat old{};
    if (fd >= 0 && fstatat(m_Folder, m_Name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
    if (fd >= 0 && !(m_File = fdopen(fd, "w"))) {
        close(fd);
        unlinkat(m_Folder, m_TempName.c_str(), 0);
    }
    if (!m_File)
        m_TempName.clear();
}

Write::~Write()
{
    if (m_File) {
        std::fclose(m_File);
        if (!m_TempName.empty())
            unlinkat(m_Folder, m_TempName.c_str(), 0);
    }
    if (m_Folder >= 0)
        close(m_Folder);
}

bool Write::Put(const std::string& text)
{
    if (!m_File)
        return false;
    if (std::fwrite(text.data(), 1, text.size(), m_File) != text.size() || std::fflush(m_File) != 0)
        m_Failed = true;
    return !m_Failed;
}

bool Write::Close()
{
    if (!m_File)
        return false;
    bool ok = std::fclose(m_File) == 0 && !m_Failed;
    m_File = nullptr;
    if (!m_TempName.empty()) {
        ok = ok && renameat(m_Folder, m_TempName.c_str(), m_Folder, m_Name.c_str()) == 0;
        if (!ok)
            unlinkat(m_Folder, m_TempName.c_str(), 0);
    }
    return ok;
}

} // namespace File
