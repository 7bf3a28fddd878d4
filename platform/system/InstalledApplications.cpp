#include "platform/system/InstalledApplications.h"

#include "platform/core/RegularFile.h"
#include "platform/core/SystemRoot.h"
#include "platform/folders/FolderLookup.h"
#include "platform/system/DesktopEntry.h"

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace Platform {
namespace {

void AddFolder(std::vector<std::string>& folders, const std::string& share)
{
    const std::string folder = share + "/applications";
    if (!share.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
}

// A desktop file id names a file of the folder itself.
bool IsPlainId(const std::string& id)
{
    return !id.empty() && id.find('/') == std::string::npos && id != "." && id != "..";
}

} // namespace

std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> folders;
    const std::string dataHome = XdgFolder("XDG_DATA_HOME", ".local/share");
    AddFolder(folders, dataHome);
    const std::string root = MachineFoldersRoot();
    std::vector<std::string> dataDirs;
    if (const char* env = std::getenv("XDG_DATA_DIRS"); env && *env) {
        std::istringstream list(env);
        for (std::string dir; std::getline(list, dir, ':');)
            if (!dir.empty() && dir[0] == '/')
                dataDirs.push_back(dir);
    }
    if (dataDirs.empty())
        dataDirs = {root + "/usr/local/share", root + "/usr/share"};
    for (const std::string& dir : dataDirs)
        AddFolder(folders, dir);
    if (!dataHome.empty())
        AddFolder(folders, dataHome + "/flatpak/exports/share");
    AddFolder(folders, root + "/var/lib/flatpak/exports/share");
    return folders;
}

std::optional<InstalledApplication> FindDesktopApplication(const std::string& id)
{
    if (!IsPlainId(id))
        return std::nullopt;
    for (const std::string& folder : ApplicationFolders()) {
        const std::string path = folder + "/" + id + ".desktop";
        if (access(path.c_str(), F_OK) != 0)
            continue;
        const std::optional<DesktopEntry> entry = DesktopEntry::Read(path);
        if (!entry || !entry->IsLiveApplication() || FindExecutable(entry->Program()).empty())
            return std::nullopt;
        const std::string name = entry->Get("Name");
        return InstalledApplication{path, name.empty() ? id : name};
    }
    return std::nullopt;
}

std::optional<InstalledApplication> FindInstalledProgram(const std::string& pattern, const std::string& name)
{
    std::string path;
    if (pattern.rfind("~/", 0) == 0) {
        const std::string home = HomeFolder();
        if (home.empty())
            return std::nullopt;
        path = home + pattern.substr(1);
    } else if (!pattern.empty() && pattern[0] == '/') {
        path = MachineFoldersRoot() + pattern;
    } else {
        return std::nullopt;
    }
    glob_t matches{};
    std::vector<std::string> found;
    if (glob(path.c_str(), GLOB_NOESCAPE, nullptr, &matches) == 0)
        for (std::size_t i = 0; i < matches.gl_pathc; ++i)
            found.emplace_back(matches.gl_pathv[i]);
    globfree(&matches);
    std::sort(found.begin(), found.end());
    for (auto at = found.rbegin(); at != found.rend(); ++at)
        if (!FindExecutable(*at).empty())
            return InstalledApplication{*at, name};
    return std::nullopt;
}

std::string ApplicationIconFile(const std::string& path)
{
    constexpr std::string_view kEntry = ".desktop";
    if (path.size() <= kEntry.size() || path.compare(path.size() - kEntry.size(), kEntry.size(), kEntry) != 0)
        return {};
    const std::optional<DesktopEntry> entry = DesktopEntry::Read(path);
    const std::string icon = entry ? entry->Get("Icon") : std::string();
    if (icon.empty())
        return {};
    // A picture is a regular file: the image loaders read what this names.
    const auto readable = [](const std::string& file) { return IsRegularFile(file) && access(file.c_str(), R_OK) == 0; };
    if (icon[0] == '/')
        return readable(icon) ? icon : std::string();
    if (!IsPlainId(icon))
        return {};
    // The theme's folders from the largest fixed size down, then the scalable one.
    static const char* const kSizes[] = {"256x256", "128x128", "96x96", "64x64", "48x48", "32x32", "scalable"};
    std::vector<std::string> candidates;
    for (const std::string& applications : ApplicationFolders()) {
        const std::string share = applications.substr(0, applications.size() - std::string("/applications").size());
        for (const char* size : kSizes)
            for (const char* extension : {".png", ".svg"})
                candidates.push_back(share + "/icons/hicolor/" + size + "/apps/" + icon + extension);
        for (const char* extension : {".png", ".svg"})
            candidates.push_back(share + "/pixmaps/" + icon + extension);
    }
    for (const std::string& candidate : candidates)
        if (readable(candidate))
            return candidate;
    return {};
}

} // namespace Platform
