#include "FakeServer.h"

#include "SDK/include/Connection.h"
#include "client/QuorvelConnection.h"
#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "platform/core/RunLoop.h"
#include "server/protocol/SharedRecord.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>

namespace ClientTests {
namespace {

std::string RegistryName()
{
    return Process::SharedBlockName(GetHostMemoryName(), kRegistryId);
}

void Answer(ServerData& registry, std::uint8_t& request, bool success)
{
    AtomicStore(registry.result, success ? 0 : 1);
    AtomicStore(request, kRequestIdle);
}

} // namespace

FakeServer::Peer::Peer(ClientData& slot)
    : reader(slot.serverQueue), writer(slot.clientQueue),
      channels(Channel<ParamEvent>(reader), Channel<UIEvent>(reader), Channel<TransportEvent>(reader),
               Channel<ParamInfoEvent>(reader), Channel<ParamHint>(reader))
{
}

FakeServer::FakeServer()
    : m_Registry(static_cast<ServerData*>(Process::MapSharedBlock(RegistryName(), sizeof(ServerData), true)))
{
    std::memset(static_cast<void*>(m_Registry), 0, sizeof(ServerData));
    m_Registry->serverProcessId = getpid();
    for (ClientData& slot : m_Registry->clients)
        slot.id = -1;
    AtomicStore(m_Registry->magic, kRegistryMagic);
    std::promise<std::shared_ptr<Platform::RunLoop>> loop;
    std::future<std::shared_ptr<Platform::RunLoop>> started = loop.get_future();
    m_Thread = std::thread([this, &loop] {
        loop.set_value(Platform::RunLoop::CurrentHandle());
        Serve();
    });
    m_Loop = started.get();
}

FakeServer::~FakeServer()
{
    m_Stop = true;
    m_Loop->Post([] {});
    m_Thread.join();
    AtomicStore(m_Registry->magic, kRegistryLost);
    Process::UnlinkSharedBlock(RegistryName());
    munmap(m_Registry, sizeof(ServerData));
}

void FakeServer::Serve()
{
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    while (!m_Stop) {
        loop.RunOnce(1);
        if (m_Answering)
            ServeOne();
        else if (m_Taking)
            TakeOne();
    }
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Peers.clear();
    m_Removed.clear();
}

void FakeServer::ServeOne()
{
    // What it took while not answering is served as a server serves what it took,
    // whatever its client did meanwhile.
    if (!m_Taken.empty()) {
        std::uint8_t* request = m_Taken.front();
        m_Taken.pop_front();
        Serve(request);
        m_TakenLeft = m_Taken.size();
        return;
    }
    for (std::uint8_t* request : Requests())
        if (TakeRequest(*request))
            return Serve(request);
}

void FakeServer::TakeOne()
{
    for (std::uint8_t* request : Requests())
        if (AtomicReplace(*request, kRequestRaised, kRequestTaken))
            m_Taken.push_back(request);
    m_TakenLeft = m_Taken.size();
}

std::array<std::uint8_t*, 3> FakeServer::Requests()
{
    return {&m_Registry->openRequest, &m_Registry->removeRequest, &m_Registry->addRequest};
}

void FakeServer::Serve(std::uint8_t* request)
{
    if (request == &m_Registry->openRequest)
        ServeOpen();
    else if (request == &m_Registry->removeRequest)
        ServeRemove();
    else
        ServeAdd();
}

void FakeServer::ServeAdd()
{
    ServerData& registry = *m_Registry;
    const int id = registry.nextClientId;
    ClientData* const end = registry.clients + kMaxClients;
    ClientData* slot = std::find_if(registry.clients, end, [](const ClientData& s) { return AtomicLoad(s.id) < 0; });
    if (m_FailAdds || slot == end) {
        Answer(registry, registry.addRequest, false);
        return;
    }
    ++registry.nextClientId;
    if (!m_LoseSlots) {
        std::memset(reinterpret_cast<unsigned char*>(slot) + sizeof slot->id, 0, sizeof(ClientData) - sizeof slot->id);
        auto peer = std::make_unique<Peer>(*slot);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Peers[id] = std::move(peer);
            m_Order.push_back(id);
        }
        AtomicStore(slot->id, id);
        ++registry.numClients;
    }
    Answer(registry, registry.addRequest, true);
}

void FakeServer::ServeOpen()
{
    ServerData& registry = *m_Registry;
    const int id = registry.callerId;
    bool known;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        known = m_Peers.count(id) != 0;
        m_Opens.push_back({id, ReadSharedText(registry.openFileName, kMaxOpenFileNameLength),
                           Quorvel::GUID(registry.openGUID)});
    }
    Answer(registry, registry.openRequest, known && !m_FailOpens);
}

void FakeServer::ServeRemove()
{
    ServerData& registry = *m_Registry;
    const int id = registry.callerId;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Removes.push_back(id);
        auto it = m_Peers.find(id);
        if (it != m_Peers.end()) {
            m_Removed.push_back(std::move(it->second));
            m_Peers.erase(it);
            std::erase(m_Order, id);
            for (ClientData& slot : registry.clients) {
                if (AtomicLoad(slot.id) == id)
                    AtomicStore(slot.id, -1);
            }
            --registry.numClients;
        }
    }
    Answer(registry, registry.removeRequest, true);
}

std::vector<FakeServer::OpenCall> FakeServer::Opens() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Opens;
}

std::vector<int> FakeServer::Removes() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Removes;
}

std::vector<int> FakeServer::Clients() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Order;
}

FakeServer::Peer* FakeServer::Find(int id)
{
    Peer* found = nullptr;
    WaitUntil([&] {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto it = m_Peers.find(id);
        found = it == m_Peers.end() ? nullptr : it->second.get();
        return found != nullptr;
    }, std::chrono::seconds(10));
    return found;
}

bool FakeServer::SendWithRetry(const std::function<bool()>& push)
{
    // A frame that cannot go out whole is dropped by the writer; a full socket clears
    // as soon as the client's loop reads.
    return WaitUntil(push, std::chrono::seconds(10));
}

void FakeServer::ClearReceived(int id)
{
    Peer* peer = Find(id);
    if (peer == nullptr)
        return;
    std::lock_guard<std::mutex> hold(peer->lock);
    std::apply([](auto&... channel) { (channel.Clear(), ...); }, peer->channels);
}

bool FakeServer::WaitForUIEvent(int id, std::int32_t type)
{
    return WaitUntil([&] {
        for (const UIEvent& event : Received<UIEvent>(id))
            if (event.type == type)
                return true;
        return false;
    }, std::chrono::seconds(10));
}

bool FakeServer::SyncWith(Quorvel::Connection& connection)
{
    auto marks = [this] {
        std::size_t n = 0;
        for (const int id : Clients())
            for (const UIEvent& event : Received<UIEvent>(id))
                n += event.type == QuorvelConnection::UI_CLIENT_NAMES;
        return n;
    };
    const std::size_t before = marks();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        connection.ClientInfoChanged();
        if (WaitUntil([&] { return marks() > before; }, std::chrono::seconds(1)))
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace ClientTests
