/*
 * Turns a domain and a folder type into a path, and makes the folder where the rules allow. A
 * lookup in the user's domain first moves old files out of Library, then maps the type to a place,
 * then checks or creates that place. Nothing is remembered between calls: the environment is read
 * each time, so a changed variable counts at the next lookup. An empty string means failure all
 * the way through, and each step tests for it before adding to a path.
 */
#include "platform/folders/FolderLookup.h"

#include "platform/core/SystemRoot.h"
#include "platform/folders/LibraryMigration.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

std::string XdgFolder(const char* variable, const char* fallback)
{
    // XDG base directories must be absolute: a relative value is ignored.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    const std::string home = HomeFolder();
    // Without this test an empty home would give a path at the top of the disk, such as
    // "/.config".
    return home.empty() ? std::string() : home + "/" + fallback;
}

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
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeTree(const std::string& path)
{
    // Starts at 1 to pass over the leading slash. For "/a/b" it makes "/a" at position 2 and
    // "/a/b" at position 4, the end of the string.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir also reports EEXIST when a file has the name, so the result is checked once more.
    return IsDirectory(path);
}

// What of the system's own lay under ~/Library before, and where each now lies: the
// preferences file, the support folder with everything in it, and the temporary copies
// of the Audio Unit manager. The rest of those folders belongs to other programs.
struct LibraryEntry {
    const char* folder;  // under the home folder
    UserFiles kind;
    const char* into;    // under the system's folder of that kind
    const char* name;
};
// The third field is joined on directly, so it brings its own slash or is empty. The second entry
// takes Library/Application Support/Haldmere/Quorvel Omnivale to
// .local/share/quorvel/Haldmere/Quorvel Omnivale by default.
constexpr LibraryEntry kLibraryEntries[] = {
    {"Library/Preferences", UserFiles::Config, "", "Quorvel Server Preferences"},
    {"Library/Application Support/Haldmere", UserFiles::Data, "/Haldmere", "Quorvel Omnivale"},
    {"Library/Caches/TemporaryItems", UserFiles::Cache, "/TemporaryItems", "AUQuorvelClienttemp.component"},
    {"Library/Caches/TemporaryItems", UserFiles::Cache, "/TemporaryItems", "AUQuorvelClientRestemp.rsrc"},
};

bool Exists(const std::string& path)
{
    struct stat st{};
    // lstat looks at the name itself, so a link whose target is gone still counts as there.
    return lstat(path.c_str(), &st) == 0;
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
        case kApplicationSupportFolderType: return {UserFolder(UserFiles::Data), true};
        case kPreferencesFolderType: return {UserFolder(UserFiles::Config), true};
        case kApplicationsFolderType: return {home + "/Applications", false};
        case kAudioPlugInsFolderType: return {home + "/Library/Audio/Plug-Ins", false};
        case kAudioComponentsFolderType: return {home + "/Library/Audio/Plug-Ins/Components", false};
        // The home folder is known here, so UserFolder cannot be empty and this cannot become a
        // bare "/TemporaryItems".
        case kTemporaryFolderType: return {UserFolder(UserFiles::Cache) + "/TemporaryItems", false};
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

std::string UserFolder(UserFiles kind)
{
    std::string base;
    switch (kind) {
    case UserFiles::Config: base = XdgFolder("XDG_CONFIG_HOME", ".config"); break;
    case UserFiles::Data: base = XdgFolder("XDG_DATA_HOME", ".local/share"); break;
    case UserFiles::Cache: base = XdgFolder("XDG_CACHE_HOME", ".cache"); break;
    }
    return base.empty() ? base : base + "/" + kSystemFolderName;
}

void MoveLibraryFiles()
{
    const std::string home = HomeFolder();
    if (home.empty())
        return;
    for (const LibraryEntry& entry : kLibraryEntries) {
        // Tested first so that no new folder is made for a user who has nothing to move.
        if (!Exists(home + "/" + entry.folder + "/" + entry.name))
            continue;
        const std::string now = UserFolder(entry.kind) + entry.into;
        // MoveEntry opens the destination but does not make it, so the tree must exist first. Its
        // result is not needed: whatever stayed behind is tried again at the next lookup.
        if (MakeTree(now))
            MoveEntry(home, entry.folder, entry.name, now);
    }
}

std::string FindFolder(int domain, std::uint32_t folderType, bool create)
{
    if (domain == kUserDomain)
        MoveLibraryFiles();
    const Place place = Locate(domain, folderType);
    if (place.path.empty())
        return {};
    if (IsDirectory(place.path))
        return place.path;
    // A folder marked as always there is made even when create is false.
    if ((create || place.alwaysThere) && MakeTree(place.path))
        return place.path;
    return {};
}

} // namespace Platform
