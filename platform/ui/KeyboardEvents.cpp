#include "platform/ui/KeyboardEvents.h"

#include <mutex>
#include <utility>

namespace Platform {
namespace {

std::mutex g_Lock;
std::vector<KeyboardEvent> g_Posted;

} // namespace

void PostKeyboardEvent(std::uint16_t virtualKey, bool keyDown, std::uint64_t flags)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Posted.push_back({virtualKey, keyDown, flags});
}

std::vector<KeyboardEvent> TakePostedKeyboardEvents()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return std::exchange(g_Posted, {});
}

} // namespace Platform
