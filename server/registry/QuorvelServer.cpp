#include "server/registry/QuorvelServer.h"

#include "common/Folders.h"
#include "midi/Process.h"
#include "midi/ProcessLocks.h"
#include "midi/SharedMemory.h"
#include "platform/core/HostTime.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/protocol/OSXMutex.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kNone = std::size_t(-1);
// One try: a server that holds the start lock runs.
constexpr int kStartLockWaitMs = 10;

// What a block left under the registry's name says, read before this server takes it.
struct OldHeader {
    int processId = 0;  // 0 when there is no block
    int nextClientId = 0;
};

OldHeader ReadOldHeader(const std::string& name)
{
    void* mapped;
    try {
        mapped = Process::MapSharedBlock(name, sizeof(ServerData), false);
    } catch (const MemoryError&) {
        return {};  // no block (or none we could use): nothing lives there
    }
    const auto* registry = static_cast<const ServerData*>(mapped);
    const OldHeader header{AtomicLoad(registry->serverProcessId), AtomicLoad(registry->nextClientId)};
    munmap(mapped, sizeof(ServerData));
    return header;
}

// Ids go on from where a dead server's block left them: a client of that server that
// still runs keeps its id and this very block mapped, and must never find its id on a
// client of this server. A count that makes no sense starts again at 0.
int FirstClientId(const OldHeader& old)
{
    return old.nextClientId >= 0 && old.nextClientId <= QuorvelServer::kMaxFirstClientId ? old.nextClientId : 0;
}

// The result is stored before the request byte is cleared: a client that sees its
// request cleared also sees the answer.
void Answer(ServerData& registry, std::uint8_t& request, bool success)
{
    AtomicStore(registry.result, success ? 0 : 1);
    AtomicStore(request, kRequestIdle);
}

} // namespace

ServerRunningError::ServerRunningError(int processId)
    : GeneralError("QuorvelServer is already running (process " + std::to_string(processId) + ")"),
      m_ProcessId(processId)
{
}

QuorvelServer::QuorvelServer()
{
    const std::string stem = GetHostMemoryName();
    m_StartLock = std::make_unique<Process::OSXMutex>(stem + "Start");
    const std::string name = Process::SharedBlockName(stem, kRegistryId);
    if (!m_StartLock->Lock(kStartLockWaitMs))
        throw ServerRunningError(ReadOldHeader(name).processId);
    // Creating the registry zeroes it, so a second server must never create it while the
    // first still serves its clients: the start lock, which every server holds for its
    // whole life and the system frees when its holder dies, is that proof. A block that
    // still reads live is then a dead server's, whatever process now has the number it
    // recorded.
    const OldHeader old = ReadOldHeader(name);
    m_Registry.reset(Process::CreateSharedMemoryHost<ServerData>(stem, kRegistryId));
    m_ClientsLock.reset(Process::CreateICriticalSection());

    ServerData& registry = *m_Registry->Get();
    registry.serverProcessId = Process::GetClientProcessID();
    for (ClientData& slot : registry.clients)
        AtomicStore(slot.id, -1, std::memory_order_relaxed);
    registry.numClients = 0;
    registry.nextClientId = FirstClientId(old);
    // Last, so that a client never sees the magic on a half-built registry.
    AtomicStore(registry.magic, kRegistryMagic);
}

QuorvelServer::~QuorvelServer()
{
    // First, so that clients stop calling before anything else goes.
    AtomicStore(m_Registry->Get()->magic, kRegistryLost);
    // Normally closed already at shut-down.
    m_Clients.clear();
}

void QuorvelServer::ProcessClientEvents(long)
{
    ServerData& registry = *m_Registry->Get();
    // Taken first: a client that gave up waiting can then no longer withdraw the request
    // and make it again while it is served.
    if (TakeRequest(registry.openRequest))
        ServeOpen(registry);
    else if (TakeRequest(registry.removeRequest))
        ServeRemove(registry);
    else if (TakeRequest(registry.addRequest))
        ServeAdd(registry);

    // By position: a client that removes itself (its process died) shifts the later
    // ones down, so the next one waits for the next tick.
    for (std::size_t i = 0; i < m_Clients.size(); ++i)
        m_Clients[i]->ProcessEvents();
    GiveBackMemory();
}

bool QuorvelServer::WatchWhileIdle(std::vector<Platform::SharedWordWatch::Word>& words) const
{
    if (!m_Clients.empty() || m_GiveBackPending)
        return false;
    // The three request bytes (and the file name's first) read as one word, so that the
    // watch waits on exactly what was found idle here.
    static_assert(offsetof(ServerData, addRequest) % 4 == 0);
    const ServerData& registry = *m_Registry->Get();
    const std::uint32_t requests = Platform::SharedWordWatch::Read(&registry.addRequest);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &requests, sizeof bytes);
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0)
        return false;
    words.push_back({&registry.addRequest, requests});
    return true;
}

void QuorvelServer::GiveBackMemory()
{
    if (!m_GiveBackPending || Platform::HostTimeMs() - m_LastLeftMs < kGiveBackAfterMs)
        return;
    m_GiveBackPending = false;
    // The allocator keeps freed memory for later; a client of thousands of parameters
    // leaves megabytes that no one else may need for the rest of the run.
    malloc_trim(0);
}

void QuorvelServer::ServeOpen(ServerData& registry)
{
    bool success = false;
    try {
        ServerClient* client = GetClientByID(registry.callerId);
        if (client && client->SlotIsItsOwn()) {
            // A repeated open request must not build a second set of maps.
            if (!client->IsOpen()) {
                const std::string fileName = ReadSharedText(registry.openFileName, kMaxOpenFileNameLength);
                client->Open(fileName.c_str(), Quorvel::GUID(registry.openGUID));
                SortClients();
            }
            success = true;
        }
    } catch (...) {
        Answer(registry, registry.openRequest, false);
        throw;
    }
    Answer(registry, registry.openRequest, success);
    DeviceList::RefreshDefaultUI();
}

bool QuorvelServer::ServeRemove(ServerData& registry)
{
    // Only a client whose slot still names it: a client of an earlier server may carry
    // the same id as a client of this one.
    ServerClient* client = GetClientByID(registry.callerId);
    if (client && !client->SlotIsItsOwn()) {
        Answer(registry, registry.removeRequest, false);
        return true;
    }
    if (client)
        client->ProcessLastEvents();
    if (client && Remove(registry.callerId) == Removal::ListBusy)
        return false;
    Answer(registry, registry.removeRequest, true);
    DeviceList::RefreshDefaultUI();
    return true;
}

void QuorvelServer::ServeAdd(ServerData& registry)
{
    const bool success = Add(registry.nextClientId);
    if (success)
        ++registry.nextClientId;
    Answer(registry, registry.addRequest, success);
}

bool QuorvelServer::Add(int id)
{
    ServerData& registry = *m_Registry->Get();
    ClientData* const slots = registry.clients;
    ClientData* const end = slots + kMaxClients;
    // Free by the server's own list, not by the slot's id, which a client can overwrite.
    ClientData* slot = std::find_if(slots, end, [this](const ClientData& s) {
        return std::none_of(m_Clients.begin(), m_Clients.end(),
                            [&](const std::unique_ptr<ServerClient>& c) { return c->HoldsSlot(s); });
    });
    if (slot == end)
        return false;
    // Everything but the id, which stays free until the proxy writes it last, so no
    // client ever takes a half-built slot for its own.
    AtomicStore(slot->id, -1);
    std::memset(reinterpret_cast<unsigned char*>(slot) + sizeof slot->id, 0, sizeof(ClientData) - sizeof slot->id);

    Process::CriticalSectionHolder hold(*m_ClientsLock, kLockWaitMs);
    if (!hold.Held())
        return false;
    m_Clients.push_back(std::make_unique<ServerClient>(id, *slot, *this));
    registry.numClients = int(m_Clients.size());
    return true;
}

void QuorvelServer::RemoveClient(int id)
{
    // A list that stays locked leaves the client in place; its liveness test or its
    // remove request comes back to it.
    Remove(id);
}

QuorvelServer::Removal QuorvelServer::Remove(int id)
{
    const std::size_t index = IndexOf(id);
    if (index == kNone)
        return Removal::Done;
    std::unique_ptr<ServerClient> client;
    {
        Process::CriticalSectionHolder hold(*m_ClientsLock, kLockWaitMs);
        if (!hold.Held())
            return Removal::ListBusy;
        client = std::move(m_Clients[index]);
        m_Clients.erase(m_Clients.begin() + std::ptrdiff_t(index));
    }
    client.reset();
    m_LastLeftMs = Platform::HostTimeMs();
    m_GiveBackPending = true;
    m_Registry->Get()->numClients = int(m_Clients.size());
    DeviceList::RefreshBrowsers();
    return Removal::Done;
}

void QuorvelServer::SortClients()
{
    Process::CriticalSectionHolder hold(*m_ClientsLock, kLockWaitMs);
    if (!hold.Held())
        return;  // the order only matters for menus; the next sort puts it right
    std::stable_partition(m_Clients.begin(), m_Clients.end(),
                          [](const std::unique_ptr<ServerClient>& c) { return c->ShouldShowInBrowser(); });
}

std::size_t QuorvelServer::IndexOf(int id) const
{
    for (std::size_t i = 0; i < m_Clients.size(); ++i) {
        if (m_Clients[i]->GetID() == id)
            return i;
    }
    return kNone;
}

ServerClient* QuorvelServer::GetClientByID(int id)
{
    const std::size_t index = IndexOf(id);
    return index == kNone ? nullptr : m_Clients[index].get();
}

const ServerClient* QuorvelServer::GetClientByID(int id) const
{
    const std::size_t index = IndexOf(id);
    return index == kNone ? nullptr : m_Clients[index].get();
}

int QuorvelServer::GetNumActiveClients() const
{
    Process::CriticalSectionHolder hold(*m_ClientsLock, kLockWaitMs);
    if (!hold.Held())
        return 0;
    return int(std::count_if(m_Clients.begin(), m_Clients.end(),
                             [](const std::unique_ptr<ServerClient>& c) { return c->ShouldShowInBrowser(); }));
}

std::vector<ClientInfo> QuorvelServer::GetAllClientInfo() const
{
    std::vector<ClientInfo> infos;
    Process::CriticalSectionHolder hold(*m_ClientsLock, kLockWaitMs);
    if (!hold.Held())
        return infos;
    for (const auto& client : m_Clients) {
        if (!client->ShouldShowInBrowser())
            continue;
        infos.push_back({client->GetClientName(), client->GetMfrName(), client->GetTypeName(), client->GetID(),
                         client->GetCurrentPresetName(), client->GetInstanceName(), client->GetNumParameters()});
    }
    return infos;
}

bool QuorvelServer::ShouldListClientInBrowser(int index) const
{
    return m_Clients[std::size_t(index)]->ShouldShowInBrowser();
}

ServerClient* QuorvelServer::FindReWireTransport() const
{
    for (const auto& client : m_Clients) {
        if (client->GetUniqueID() == REWIRE_ID)
            return client.get();
    }
    return nullptr;
}

void QuorvelServer::CloseAllClients()
{
    while (!m_Clients.empty()) {
        std::unique_ptr<ServerClient> client;
        {
            // Shut-down: wait for the main thread's reader as long as it takes.
            Process::CriticalSectionHolder hold(*m_ClientsLock, kLockWaitMs);
            if (!hold.Held())
                continue;
            client = std::move(m_Clients.front());
            m_Clients.erase(m_Clients.begin());
        }
    }
}

void QuorvelServer::SetForegroundProcess(const ProcessInfo& info)
{
    m_ForegroundProcess = info.name;
}
