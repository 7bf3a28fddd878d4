#include "platform/net/NetService.h"

#include <algorithm>
#include <mutex>

namespace Platform {
namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::pair<const NetService*, NetService::Record>> published;
};

Registry& TheRegistry()
{
    static auto* registry = new Registry();
    return *registry;
}

} // namespace

NetService::NetService(std::string domain, std::string type, std::string name, int port)
    : m_Record{std::move(domain), std::move(type), std::move(name), port}
{
}

NetService::~NetService()
{
    Cancel();
}

bool NetService::Register()
{
    if (m_Registered)
        return true;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.published.emplace_back(this, m_Record);
    m_Registered = true;
    return true;
}

void NetService::Cancel()
{
    if (!m_Registered)
        return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    std::erase_if(registry.published, [this](const auto& entry) { return entry.first == this; });
    m_Registered = false;
}

std::vector<NetService::Record> NetService::Published()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    std::vector<Record> records;
    for (const auto& entry : registry.published)
        records.push_back(entry.second);
    return records;
}

} // namespace Platform
