#include "platform/hosts/vst3/ModuleBundle.h"

#include <filesystem>

namespace Steinberg {

namespace fs = std::filesystem;

std::string ModuleLibrary(const std::string& bundlePath)
{
    fs::path bundle = fs::path(bundlePath).lexically_normal();
    if (!bundle.has_filename())
        bundle = bundle.parent_path();
    return (bundle / "Contents/x86_64-linux" / bundle.stem()).string() + ".so";
}

std::string ModuleBundleOf(const std::string& libraryPath)
{
    const fs::path library = fs::path(libraryPath).lexically_normal();
    const fs::path architecture = library.parent_path();
    const fs::path contents = architecture.parent_path();
    if (architecture.filename() != "x86_64-linux" || contents.filename() != "Contents")
        return {};
    return contents.parent_path().string();
}

} // namespace Steinberg
