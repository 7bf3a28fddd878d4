#include "platform/plist/BundleInfo.h"

#include "platform/plist/PropertyList.h"

#include <link.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace Platform {

namespace {

int AddLoadedObject(dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    return 0;
}

} // namespace

std::string BundleOfExecutable(const std::string& executable)
{
    static const std::string kCode = "/Contents/MacOS/";
    const auto at = executable.rfind(kCode);
    if (at == std::string::npos || at == 0 || executable.find('/', at + kCode.size()) != std::string::npos)
        return {};
    return executable.substr(0, at);
}

std::string MainBundlePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return BundleOfExecutable(std::string(path, std::size_t(length)));
}

std::optional<std::string> BundleInfoString(const std::string& bundlePath, const std::string& key)
{
    if (bundlePath.empty())
        return std::nullopt;
    const auto info = PropertyList::ReadFile(bundlePath + "/Contents/Info.plist");
    return info ? info->GetString(key) : std::nullopt;
}

std::string FindBundleWithIdentifier(const std::string& identifier)
{
    std::vector<std::string> bundles{MainBundlePath()};
    std::vector<std::string> objects;
    dl_iterate_phdr(AddLoadedObject, &objects);
    for (const std::string& object : objects)
        bundles.push_back(BundleOfExecutable(object));
    for (const std::string& bundle : bundles)
        if (!bundle.empty() && BundleInfoString(bundle, "CFBundleIdentifier") == identifier)
            return bundle;
    return {};
}

} // namespace Platform
