#include "platform/core/RunningSystem.h"

#include "platform/core/RunNamespace.h"
#include "platform/core/RuntimeFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {
namespace {

constexpr std::size_t kMaxRecord = 4096;

// "<pid>\n<root>\n" split up; false when it is not a record.
bool Parse(const std::string& text, pid_t& pid, std::string& root)
{
    const std::size_t line = text.find('\n');
    if (line == std::string::npos || line == 0 || line > 10)
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + line || value <= 0)
        return false;
    const std::size_t stop = text.find('\n', line + 1);
    if (stop == std::string::npos || stop == line + 1 || text[line + 1] != '/')
        return false;
    pid = pid_t(value);
    root = text.substr(line + 1, stop - line - 1);
    return true;
}

std::string ReadOwnFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st{};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
        char buffer[kMaxRecord];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.assign(buffer, std::size_t(got));
    }
    close(fd);
    return text;
}

pid_t RecordedProcess(const std::string& path)
{
    pid_t pid = 0;
    std::string root;
    return Parse(ReadOwnFile(path), pid, root) ? pid : 0;
}

bool Alive(pid_t pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string RunningSystemRecordPath()
{
    const std::string folder = UserRuntimeFolder();
    if (folder.empty())
        return {};
    const std::string tag = RunNamespace();
    return folder + (tag.empty() ? "/server" : "/server." + tag);
}

std::string RunningSystemSocketPath()
{
    const std::string record = RunningSystemRecordPath();
    return record.empty() ? record : record + ".socket";
}

RunningSystemRecord::RunningSystemRecord(const std::string& root) : m_Path(RunningSystemRecordPath())
{
    if (m_Path.empty() || root.empty() || root[0] != '/')
        return;
    const std::string text = std::to_string(getpid()) + "\n" + root + "\n";
    // Written beside and renamed over, so that a reader never sees half a record.
    const std::string temporary = m_Path + "." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), m_Path.c_str()) != 0) {
        unlink(temporary.c_str());
        m_Path.clear();
    }
}

RunningSystemRecord::~RunningSystemRecord()
{
    // Another server may have written its record meanwhile; that one stays.
    if (!m_Path.empty() && RecordedProcess(m_Path) == getpid())
        unlink(m_Path.c_str());
}

std::string RunningSystemRoot()
{
    const std::string path = RunningSystemRecordPath();
    if (path.empty())
        return {};
    pid_t pid = 0;
    std::string root;
    if (!Parse(ReadOwnFile(path), pid, root) || !Alive(pid))
        return {};
    return root;
}

} // namespace Platform
