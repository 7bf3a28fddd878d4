#include "platform/system/DesktopEntry.h"

#include "platform/core/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace Platform {
namespace {

// A menu entry is a few kilobytes; anything far beyond is not one.
constexpr std::size_t kMaxEntrySize = 64 * 1024;

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::Read(const std::string& path)
{
    // Only a regular file: an entry named like one may be a FIFO that nobody writes to.
    const std::optional<std::string> text = ReadRegularFile(path, kMaxEntrySize);
    if (!text)
        return std::nullopt;
    return Parse(*text);
}

std::optional<DesktopEntry> DesktopEntry::Parse(const std::string& text)
{
    DesktopEntry entry;
    bool inGroup = false, sawGroup = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        // The first of a key holds, as for any reader that stops at the first.
        entry.m_Keys.emplace(key, Trimmed(line.substr(equals + 1)));
    }
    if (!sawGroup)
        return std::nullopt;
    return entry;
}

std::string DesktopEntry::Get(const std::string& key) const
{
    const auto found = m_Keys.find(key);
    return found == m_Keys.end() ? std::string() : found->second;
}

std::string DesktopEntry::Program() const
{
    const std::string exec = Get("Exec");
    if (!exec.empty() && exec.front() == '"') {
        const std::size_t end = exec.find('"', 1);
        return end == std::string::npos ? std::string() : exec.substr(1, end - 1);
    }
    return exec.substr(0, exec.find_first_of(" \t"));
}

bool DesktopEntry::IsLiveApplication() const
{
    if (Get("Type") != "Application" || Get("Hidden") == "true")
        return false;
    const std::string tryExec = Get("TryExec");
    return tryExec.empty() || !FindExecutable(tryExec).empty();
}

std::string FindExecutable(const std::string& program)
{
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return program[0] == '/' && IsExecutableFile(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream folders(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && IsExecutableFile(folder + "/" + program))
            return folder + "/" + program;
    return {};
}

} // namespace Platform
