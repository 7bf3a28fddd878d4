#include "platform/folders/FolderLookup.h"

#include "platform/core/SystemRoot.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeTree(const std::string& path)
{
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return IsDirectory(path);
}

struct Place {
    std::string path;
    bool alwaysThere;  // every macOS account or system disk has it
};

Place Locate(int domain, std::uint32_t type)
{
    if (domain == kUserDomain) {
        const std::string home = HomeFolder();
        if (home.empty())
            return {};
        switch (type) {
        case kApplicationSupportFolderType: return {home + "/Library/Application Support", true};
        case kPreferencesFolderType: return {home + "/Library/Preferences", true};
        case kApplicationsFolderType: return {home + "/Applications", false};
        case kAudioPlugInsFolderType: return {home + "/Library/Audio/Plug-Ins", false};
        case kAudioComponentsFolderType: return {home + "/Library/Audio/Plug-Ins/Components", false};
        case kTemporaryFolderType: return {home + "/Library/Caches/TemporaryItems", false};
        default: return {};
        }
    }
    if (domain == kOnSystemDisk) {
        const std::string root = SystemRoot();
        switch (type) {
        case kApplicationSupportFolderType: return {root + "/Library/Application Support", false};
        case kPreferencesFolderType: return {root + "/Library/Preferences", false};
        case kApplicationsFolderType: return {root + "/Applications", false};
        case kAudioPlugInsFolderType: return {root + "/Library/Audio/Plug-Ins", false};
        case kAudioComponentsFolderType: return {root + "/Library/Audio/Plug-Ins/Components", false};
        case kTemporaryFolderType: return {"/tmp", false};
        default: return {};
        }
    }
    return {};
}

} // namespace

std::string FindFolder(int domain, std::uint32_t folderType, bool create)
{
    const Place place = Locate(domain, folderType);
    if (place.path.empty())
        return {};
    if (IsDirectory(place.path))
        return place.path;
    if ((create || place.alwaysThere) && MakeTree(place.path))
        return place.path;
    return {};
}

} // namespace Platform
