/*
 * Keeps a process-wide table from port names to run loops and handlers. SendToLocalPort looks up
 * the name under the lock and posts a call to the port's loop, and that call fetches the handler
 * only when it runs. One mutex guards both the table and the shared handlers.
 */
#include "platform/core/MessagePort.h"

#include "platform/core/RunLoop.h"

#include <map>
#include <mutex>

namespace Platform {
namespace {

struct PortEntry {
    // Weak, so that a port does not keep its loop alive; sending fails once the loop is gone.
    std::weak_ptr<RunLoop> loop;
    // Shared with posted calls; cleared when the port goes, so a late message is dropped.
    std::shared_ptr<LocalMessagePort::Handler> handler;
};

std::mutex g_PortsLock;
// Never destroyed: threads held in static objects may still close their ports at exit.
std::map<std::string, PortEntry>& Ports()
{
    static auto* ports = new std::map<std::string, PortEntry>();
    return *ports;
}

} // namespace

std::unique_ptr<LocalMessagePort> LocalMessagePort::Create(const std::string& name, Handler handler)
{
    std::lock_guard<std::mutex> hold(g_PortsLock);
    if (Ports().count(name))
        return nullptr;
    Ports()[name] = PortEntry{RunLoop::CurrentHandle(), std::make_shared<Handler>(std::move(handler))};
    return std::unique_ptr<LocalMessagePort>(new LocalMessagePort(name));
}

LocalMessagePort::~LocalMessagePort()
{
    std::lock_guard<std::mutex> hold(g_PortsLock);
    auto it = Ports().find(m_Name);
    // Emptying the shared handler reaches the calls already posted, which erasing the entry alone
    // would not.
    if (it != Ports().end()) {
        *it->second.handler = nullptr;
        Ports().erase(it);
    }
}

bool SendToLocalPort(const std::string& name, std::int32_t messageId, std::vector<std::uint8_t> data)
{
    std::shared_ptr<RunLoop> loop;
    std::shared_ptr<LocalMessagePort::Handler> handler;
    {
        std::lock_guard<std::mutex> hold(g_PortsLock);
        auto it = Ports().find(name);
        if (it == Ports().end())
            return false;
        loop = it->second.loop.lock();
        handler = it->second.handler;
    }
    if (!loop)
        return false;
    loop->Post([handler, messageId, data = std::move(data)] {
        std::function<void(std::int32_t, const std::vector<std::uint8_t>&)> fn;
        {
            std::lock_guard<std::mutex> hold(g_PortsLock);
            // Copied under the lock but called outside it, so that a handler may itself send
            // messages or close ports without deadlock.
            fn = *handler;
        }
        if (fn)
            fn(messageId, data);
    });
    return true;
}

} // namespace Platform
