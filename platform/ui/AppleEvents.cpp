#include "platform/ui/AppleEvents.h"

#include <map>
#include <mutex>
#include <utility>

namespace Platform {
namespace {

struct Installed {
    AEEventHandler handler;
    long refcon;
};

std::mutex g_Lock;
std::map<std::pair<std::uint32_t, std::uint32_t>, Installed> g_Handlers;

} // namespace

int AEInstallEventHandler(std::uint32_t eventClass, std::uint32_t eventID, AEEventHandler handler, long refcon,
                          bool)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Handlers[{eventClass, eventID}] = {handler, refcon};
    return 0;
}

int DispatchAppleEvent(std::uint32_t eventClass, std::uint32_t eventID)
{
    Installed installed{};
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        auto it = g_Handlers.find({eventClass, eventID});
        if (it == g_Handlers.end() || !it->second.handler)
            return errAEEventNotHandled;
        installed = it->second;
    }
    const AppleEvent event{eventClass, eventID};
    AppleEvent reply{};
    return installed.handler(&event, &reply, installed.refcon);
}

} // namespace Platform
