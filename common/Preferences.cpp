#include "common/Preferences.h"

#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "platform/folders/FolderLookup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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

std::string ReadWholeFile()
{
    const std::string path = GetPrefsFile();
    // Only a regular file is read: something else in its place counts as missing.
    if (!FileExists(path))
        return {};
    try {
        return File::Read(path, false).text;
    } catch (const GeneralError&) {
        return {};
    }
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
    return Platform::FindFolder(Platform::kUserDomain, Platform::kPreferencesFolderType, false) +
           "/Quorvel Server Preferences";
}

namespace Preferences {

int Read(const std::string& key, int def)
{
    PrefFileExistedAtLaunch();
    const std::string text = ReadWholeFile();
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
    std::string text = ReadWholeFile();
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
    const std::string path = GetPrefsFile();
    File::Write file(path, true);
    if (!file.Put(text) || !file.Close())
        throw GeneralError("unable to write file: " + path);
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
