#include "common/Preferences.h"

#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "platform/folders/FolderLookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

std::mutex g_LaunchLock;
bool g_Decided = false;
bool g_PrefFileExistedAtLaunch = false;

// Decides on first use whether the file existed; later calls only read the answer.
bool PrefFileExistedAtLaunch()
{
    std::lock_guard<std::mutex> hold(g_LaunchLock);
    if (!g_Decided) {
        g_PrefFileExistedAtLaunch = FileExists(GetPrefsFile());
        g_Decided = true;
    }
    return g_PrefFileExistedAtLaunch;
}

// The file's text; "" when there is none (or a link to nothing); nothing when something is
// there that cannot be read as the preferences: no permission, no regular file, with errno
// the reason (0 for a file that is no folder and no regular file). Never waits for another
// program (a pipe in the file's place).
std::optional<std::string> ReadText(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    struct stat st{};
    std::optional<std::string> text;
    const bool examined = fstat(fd, &st) == 0;
    if (examined && !S_ISREG(st.st_mode)) {
        // The reason for the user: a folder has one of the system's, anything else none.
        errno = S_ISDIR(st.st_mode) ? EISDIR : 0;
    } else if (examined) {
        text.emplace();
        char buffer[4096];
        for (ssize_t got; text && (got = read(fd, buffer, sizeof buffer)) != 0;) {
            if (got > 0)
                text->append(buffer, std::size_t(got));
            else if (errno != EINTR)
                text.reset();
        }
    }
    const int why = errno;
    close(fd);
    errno = why;
    return text;
}

// The error of a write that failed, with the reason the user can act on.
GeneralError WriteError(const std::string& path, const std::string& reason)
{
    return GeneralError("unable to write file: " + path + (reason.empty() ? "" : " (" + reason + ")"));
}

std::string SystemReason(int why)
{
    return why == 0 ? std::string() : std::strerror(why);
}

// atoi of the value, clamped instead of overflowing.
int ParseValue(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

} // namespace

std::string GetPrefsFile()
{
    std::string folder = Platform::FindFolder(Platform::kUserDomain, Platform::kPreferencesFolderType, false);
    // One that cannot be made (a file in its way) still names the file: a write fails
    // there, with its reason, instead of going to the root folder.
    if (folder.empty())
        folder = Platform::UserFolder(Platform::UserFiles::Config);
    return folder + "/Quorvel Server Preferences";
}

namespace Preferences {

int Read(const std::string& key, int def)
{
    PrefFileExistedAtLaunch();
    const std::string text = ReadText(GetPrefsFile()).value_or("");
    const std::size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return def;
    const std::size_t start = at + key.size() + 1;
    const std::size_t end = text.find('\n', start);
    return ParseValue(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

void Write(const std::string& key, int value)
{
    PrefFileExistedAtLaunch();
    // One that cannot be read is never replaced: what it holds would be lost.
    const std::string path = GetPrefsFile();
    errno = 0;
    std::optional<std::string> stored = ReadText(path);
    if (!stored)
        throw WriteError(path, errno != 0 ? SystemReason(errno) : "not a regular file");
    std::string text = std::move(*stored);
    char line[512];
    std::snprintf(line, sizeof line, "%s=%d\n", key.c_str(), value);

    const std::size_t at = text.find(key + "=");
    if (at == std::string::npos) {
        text += line;
    } else {
        const std::size_t end = text.find('\n', at);
        text.replace(at, end == std::string::npos ? std::string::npos : end + 1 - at, line);
    }

    // A temporary file renamed over the old one: a crash leaves the old file or the new.
    int why = 0;
    errno = 0;
    try {
        File::Write file(path, true);
        if (file.Put(text) && file.Close())
            return;
        why = errno;
    } catch (const GeneralError&) {
        why = errno;
    }
    throw WriteError(path, SystemReason(why));
}

std::string KeepUnreadableFileAside()
{
    // Decided first: a user whose file could not be read is no new user.
    PrefFileExistedAtLaunch();
    const std::string path = GetPrefsFile();
    if (ReadText(path))
        return {};
    const std::size_t slash = path.find_last_of('/');
    const int folder = open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return {};
    const std::string name = path.substr(slash + 1);
    std::string aside;
    for (int n = 1; n < 100 && aside.empty(); ++n) {
        const std::string candidate = name + (n == 1 ? " (unreadable)" : " (unreadable " + std::to_string(n) + ")");
        // Never over an earlier one: each holds settings of its own.
        int moved = renameat2(folder, name.c_str(), folder, candidate.c_str(), RENAME_NOREPLACE);
        struct stat st{};
        if (moved != 0 && errno == EINVAL && fstatat(folder, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            moved = renameat(folder, name.c_str(), folder, candidate.c_str());
        if (moved == 0)
            aside = path.substr(0, slash + 1) + candidate;
        else if (errno != EEXIST && errno != EINVAL)
            break;
    }
    close(folder);
    return aside;
}

bool IsNewUser()
{
    return !PrefFileExistedAtLaunch();
}

void SetLaunchAtStartup(bool, const std::string&, const std::string&) {}

bool GetLaunchAtStartup(const std::string&)
{
    return false;
}

void ForgetLaunchStateForTesting()
{
    std::lock_guard<std::mutex> hold(g_LaunchLock);
    g_Decided = false;
    g_PrefFileExistedAtLaunch = false;
}

} // namespace Preferences
