#include "platform/core/SystemRoot.h"

#include <cstdlib>

#ifndef QUORVEL_INSTALL_PREFIX
#define QUORVEL_INSTALL_PREFIX "/usr/local"
#endif

namespace Platform {
namespace {

bool StartsWithFolder(const std::string& path, const char* folder)
{
    const std::string f(folder);
    return path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/');
}

} // namespace

std::string SystemRoot()
{
    const char* env = std::getenv("QUORVEL_ROOT");
    std::string root = (env && *env) ? env : QUORVEL_INSTALL_PREFIX;
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

std::string ResolveSystemPath(const std::string& path)
{
    if (StartsWithFolder(path, "/Applications") || StartsWithFolder(path, "/Library"))
        return SystemRoot() + path;
    return path;
}

} // namespace Platform
