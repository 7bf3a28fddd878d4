#include "platform/ui/ScrollWheelEvents.h"

#include <mutex>
#include <utility>

namespace Platform {
namespace {

std::mutex g_Lock;
std::vector<ScrollWheelEvent> g_Posted;

} // namespace

void PostScrollWheelEvent(ScrollUnit unit, int amount)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Posted.push_back({unit, 1, amount});
}

std::vector<ScrollWheelEvent> TakePostedScrollWheelEvents()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return std::exchange(g_Posted, {});
}

} // namespace Platform
