/*
 * Finds the shared object behind a path, opens it with dlopen and closes the handle when the
 * Bundle is destroyed. Bundles given to KeepLoaded are never destroyed, so their handles stay
 * open.
 */
#include "platform/core/Bundle.h"

#include <mutex>
#include <vector>

#include "platform/core/SystemRoot.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace Platform {
namespace {

thread_local std::string t_LastError;

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string Bundle::ExecutableOf(const std::string& bundlePath)
{
    std::string path = ResolveSystemPath(bundlePath);
    // A trailing slash would leave the name taken after the last slash empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!IsDirectory(path))
        return path;
    std::string name = path.substr(path.find_last_of('/') + 1);
    // "/x/Synth.bundle" gives "/x/Synth.bundle/Contents/MacOS/Synth"; a dot that starts the name
    // is kept.
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return path + "/Contents/MacOS/" + name;
}

std::unique_ptr<Bundle> Bundle::Load(const std::string& path)
{
    const std::string executable = ExecutableOf(path);
    // RTLD_NOW makes a missing function fail here instead of at its first call.
    void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        t_LastError = why ? why : "unable to load " + executable;
        return nullptr;
    }
    return std::unique_ptr<Bundle>(new Bundle(handle, executable));
}

Bundle::~Bundle()
{
    dlclose(m_Handle);
}

void* Bundle::GetFunction(const char* name) const
{
    return dlsym(m_Handle, name);
}

std::string Bundle::LastError()
{
    return t_LastError;
}

const Bundle* Bundle::KeepLoaded(std::unique_ptr<Bundle> bundle)
{
    static std::mutex lock;
    // Never deleted, so that no destructor closes the bundles at exit.
    static auto* kept = new std::vector<std::unique_ptr<Bundle>>();
    std::lock_guard<std::mutex> hold(lock);
    kept->push_back(std::move(bundle));
    return kept->back().get();
}

} // namespace Platform
