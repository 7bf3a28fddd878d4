#include "CpuShare.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Bench {

namespace fs = std::filesystem;

std::uint64_t CpuNanos(pid_t pid)
{
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        std::uint64_t ran = 0;
        if (in >> ran)
            total += ran;
    }
    return total;
}

namespace {

std::string Home(const fs::path& process)
{
    std::ifstream in(process / "environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (entry.rfind("HOME=", 0) == 0)
            return entry;
    return {};
}

std::string Name(const fs::path& process)
{
    std::ifstream in(process / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

pid_t FindCompanion(pid_t pid, const std::string& name)
{
    const std::string home = Home("/proc/" + std::to_string(pid));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string other = entry.path().filename();
        if (other.find_first_not_of("0123456789") != std::string::npos || other == std::to_string(pid))
            continue;
        // The kernel keeps 15 characters of a command name.
        if (Name(entry.path()) == name.substr(0, 15) && Home(entry.path()) == home)
            return pid_t(std::atoi(other.c_str()));
    }
    return 0;
}

} // namespace Bench
