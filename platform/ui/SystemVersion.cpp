#include "platform/ui/SystemVersion.h"

#include <atomic>

namespace Platform {
namespace {

std::atomic<int> g_Error{0};
std::atomic<long> g_Version{kReportedSystemVersion};

} // namespace

int GetSystemVersion(long& version)
{
    const int error = g_Error.load();
    if (error == 0)
        version = g_Version.load();
    return error;
}

void SetSystemVersionForTesting(int error, long version)
{
    g_Error.store(error);
    g_Version.store(version);
}

void ResetSystemVersionForTesting()
{
    SetSystemVersionForTesting(0, kReportedSystemVersion);
}

} // namespace Platform
