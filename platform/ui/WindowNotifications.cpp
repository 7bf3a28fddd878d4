#include "platform/ui/WindowNotifications.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Platform {
namespace {

struct Registration {
    std::uint64_t id;
    void* observer;
    NativeWindow* window;
    WindowNotification kind;
    WindowNotifications::Handler handler;
};

std::vector<Registration>& Registered()
{
    static std::vector<Registration> registered;
    return registered;
}

bool StillRegistered(std::uint64_t id)
{
    const auto& all = Registered();
    return std::any_of(all.begin(), all.end(), [&](const Registration& r) { return r.id == id; });
}

} // namespace

void WindowNotifications::AddObserver(void* observer, NativeWindow* window, WindowNotification kind, Handler handler)
{
    static std::uint64_t next = 0;
    if (observer != nullptr && window != nullptr && handler != nullptr)
        Registered().push_back({++next, observer, window, kind, handler});
}

void WindowNotifications::RemoveObserver(void* observer)
{
    auto& all = Registered();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Registration& r) { return r.observer == observer; }),
              all.end());
}

void WindowNotifications::Post(NativeWindow* window, WindowNotification kind)
{
    // Handlers may register and unregister: work from a copy and check each before its call.
    std::vector<Registration> matching;
    for (const Registration& r : Registered())
        if (r.window == window && r.kind == kind)
            matching.push_back(r);
    for (const Registration& r : matching)
        if (StillRegistered(r.id))
            r.handler(r.observer, window);
}

int WindowNotifications::Registrations(const void* observer)
{
    const auto& all = Registered();
    return int(std::count_if(all.begin(), all.end(), [&](const Registration& r) { return r.observer == observer; }));
}

} // namespace Platform
