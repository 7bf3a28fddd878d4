#include "platform/system/LaunchServices.h"

#include "platform/core/SystemRoot.h"
#include "platform/folders/FolderLookup.h"
#include "platform/plist/BundleInfo.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace Platform {
namespace {

constexpr int kMaxDepth = 3;

bool EndsWithApp(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0;
}

std::string Search(const std::string& folder, const std::string& identifier, int depth)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    std::vector<std::string> inner;
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (EndsWithApp(name)) {
            if (found.empty() && BundleInfoString(path, "CFBundleIdentifier").value_or("") == identifier)
                found = path;
        } else if (depth < kMaxDepth) {
            inner.push_back(path);
        }
    }
    closedir(dir);
    for (const std::string& path : inner) {
        if (!found.empty())
            break;
        found = Search(path, identifier, depth + 1);
    }
    return found;
}

} // namespace

std::string LSFindApplicationForInfo(const std::string& bundleIdentifier)
{
    if (bundleIdentifier.empty())
        return {};
    std::string found = Search(SystemRoot() + "/Applications", bundleIdentifier, 0);
    const std::string home = HomeFolder();
    if (found.empty() && !home.empty())
        found = Search(home + "/Applications", bundleIdentifier, 0);
    return found;
}

std::string MDItemVersion(const std::string& path)
{
    return BundleInfoString(path, "CFBundleShortVersionString").value_or("");
}

} // namespace Platform
