#include "server/notifications/NotificationWrapper.h"

#include <mutex>
#include <utility>

namespace {

struct Registration {
    NotificationWrapper::Callback callback = nullptr;
    void* context = nullptr;
};

// The lock only keeps function and context a consistent pair; it is never held while
// the function runs.
std::mutex g_Lock;
Registration g_Registration;

Registration Current()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return g_Registration;
}

} // namespace

void NotificationWrapper::registerCallBack(Callback callback, void* context)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Registration = {callback, context};
}

void NotificationWrapper::displayNotification(int type, const std::string& title, const std::string& message,
                                              const std::string& detail, const View::Event& action)
{
    const Registration r = Current();
    if (r.callback)
        r.callback(r.context, type, title, message, detail, action);
}
