#include "midi/Process.h"

#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "platform/core/Uuid.h"
#include "platform/system/Launcher.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace Process {

bool IsProcessAlive(int pid)
{
    if (pid <= 0)
        return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

int GetClientProcessID()
{
    return int(getpid());
}

std::string GenerateGUID()
{
    return "{" + Platform::UuidToString(Platform::NewUuid()) + "}";
}

bool LaunchExecutable(const std::string& path, const std::string&, bool)
{
    if (path.empty())
        return false;
    return Platform::LaunchApplication(path);
}

int GetFileChecksum(const std::string& path)
{
    try {
        File::Read file(path, true);
        std::uint32_t sum = 0;
        for (unsigned char byte : file.text)
            sum += byte;
        return static_cast<int>(sum);
    } catch (const GeneralError&) {
        return 0;
    }
}

bool IsDLL64Bit(const std::string&)
{
    return false;
}

std::string GetBundleName()
{
    // The address of this function lies in the module that compiled it in.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetBundleName), &info) == 0 || info.dli_fname == nullptr)
        return "";
    const std::string executable = info.dli_fname;
    static const std::string kInside = "/Contents/MacOS";
    const std::string folder = GetDirectory(executable);
    const auto at = folder.find(kInside);
    if (at == std::string::npos)
        return executable;
    return folder.substr(0, at) + folder.substr(at + kInside.size());
}

} // namespace Process
