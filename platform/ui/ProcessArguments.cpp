#include "platform/ui/ProcessArguments.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace Platform {
namespace {

std::mutex g_Lock;
std::optional<std::vector<std::string>> g_Arguments;

std::vector<std::string> ReadCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

} // namespace

std::vector<std::string> ProcessArguments()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!g_Arguments)
        g_Arguments = ReadCommandLine();
    return *g_Arguments;
}

void SetProcessArgumentsForTesting(std::vector<std::string> arguments)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Arguments = std::move(arguments);
}

} // namespace Platform
