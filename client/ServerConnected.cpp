#include "client/ServerConnected.h"

#include "SDK/include/Client.h"
#include "server/protocol/OSXMutex.h"
#include "client/ServerConnection.h"
#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Releases the request lock when a call leaves early.
class LockRelease {
public:
    explicit LockRelease(Process::IMutex& lock) : m_Lock(lock) {}
    ~LockRelease()
    {
        if (m_Held)
            m_Lock.Unlock();
    }
    void Release()
    {
        m_Lock.Unlock();
        m_Held = false;
    }
    // Someone else releases it from here on.
    void HandOver() { m_Held = false; }

private:
    Process::IMutex& m_Lock;
    bool m_Held = true;
};

// The registry's first two fields, the server's process id and the magic, as one word.
struct Stamp {
    std::int32_t processId;
    std::uint32_t magic;
};
static_assert(sizeof(Stamp) == 8 && offsetof(ServerData, serverProcessId) == 0 && offsetof(ServerData, magic) == 4);

} // namespace

void MarkLostWhenServerDied(ServerData& registry)
{
    // The process id and the magic are compared and replaced as one word: a new server
    // that took the block over after the one seen died writes the same magic beside its
    // own process id, and its registry must stay live. The registry is always a mapping
    // of its own, which starts on a page, so the word is aligned.
    std::atomic_ref<std::uint64_t> word(*reinterpret_cast<std::uint64_t*>(&registry));
    std::uint64_t seen = word.load();
    const auto stamp = std::bit_cast<Stamp>(seen);
    // A process id of 0 is a registry that no server has stamped yet, not a dead one.
    if (stamp.magic == kRegistryLost || stamp.processId == 0 || Process::IsProcessAlive(stamp.processId))
        return;
    word.compare_exchange_strong(seen, std::bit_cast<std::uint64_t>(Stamp{stamp.processId, kRegistryLost}));
}

ServerConnected::ServerConnected()
    : m_Connection(&ServerConnection::Get()), m_Semaphore(Process::CreateIMutex(GetClientLockName().c_str()))
{
    ServerData& registry = m_Connection->Registry();
    BeginCall();
    m_ClientId = AtomicLoad(registry.nextClientId);
    ExecuteCall(registry.addRequest);
    FindSlot();
    if (m_Slot == nullptr) {
        Cleanup();
        throw MemoryError("No spare room for more clients");
    }
    AtomicStore(m_Slot->processId, Process::GetClientProcessID());
}

ServerConnected::~ServerConnected()
{
    Cleanup();
}

void ServerConnected::FindSlot()
{
    BeginCall();
    for (ClientData& slot : m_Connection->Registry().clients) {
        if (AtomicLoad(slot.id) == m_ClientId) {
            m_Slot = &slot;
            break;
        }
    }
    m_Semaphore->Unlock();
}

bool ServerConnected::OwnsSlot() const
{
    return m_Slot && AtomicLoad(m_Slot->id) == m_ClientId &&
           AtomicLoad(m_Slot->processId) == Process::GetClientProcessID();
}

bool ServerConnected::ServerLost()
{
    ServerData& registry = m_Connection->Registry();
    MarkLostWhenServerDied(registry);
    return AtomicLoad(registry.magic) == kRegistryLost;
}

void ServerConnected::BeginCall()
{
    bool locked = false;
    for (int round = 0; !locked;) {
        if (ServerLost())
            break;
        locked = m_Semaphore->Lock(kLockWaitMs);
        if (!locked && ++round >= kLockRounds)
            throw GeneralError("Timeout waiting for another client's server call");
        if (!locked)
            Platform::SleepMs(ServerConnection::kPollMs);
    }
    if (ServerLost()) {
        if (locked)
            m_Semaphore->Unlock();
        throw GeneralError("Can't execute server function call");
    }
}

void ServerConnected::ExecuteCall(std::uint8_t& request)
{
    ServerData& registry = m_Connection->Registry();
    LockRelease lock(*m_Semaphore);
    AtomicStore(registry.result, 0, std::memory_order_relaxed);
    AtomicStore(registry.callerId, m_ClientId, std::memory_order_relaxed);
    // Release order: the server that sees the request also sees what came before it.
    AtomicStore(request, 1);
    for (int poll = 0; AtomicLoad(request) != 0; ++poll) {
        if (ServerLost())
            throw GeneralError("server lost while calling");
        if (poll >= kAnswerPolls) {
            // Withdrawn, so the next caller's request is not taken for this one.
            AtomicStore(request, 0);
            AtomicStore(registry.callerId, -1);
            throw GeneralError("Timeout waiting for server to answer");
        }
        Platform::SleepMs(ServerConnection::kPollMs);
    }
    const std::uint8_t result = AtomicLoad(registry.result);
    AtomicStore(registry.callerId, -1);
    lock.Release();
    if (result != 0)
        throw GeneralError("server side error");
}

void ServerConnected::OpenClient(const char* fileName, const Quorvel::Client* client)
{
    ServerData& registry = m_Connection->Registry();
    BeginCall();
    LockRelease lock(*m_Semaphore);
    WriteSharedText(registry.openFileName, kMaxOpenFileNameLength + 1, fileName ? fileName : "");
    const Quorvel::GUID type = client->GetGUID();
    std::memcpy(registry.openGUID.words, type.words, sizeof type.words);
    lock.HandOver();
    ExecuteCall(registry.openRequest);
}

void ServerConnected::Cleanup()
{
    // A slot found is left alone once another client holds it; without one, the add
    // that found none is taken back.
    if (m_Slot && !OwnsSlot())
        return;
    try {
        BeginCall();
        ExecuteCall(m_Connection->Registry().removeRequest);
    } catch (...) {
        // Nothing to report to: the client goes away either way, and the server drops a
        // dead client's slot itself.
    }
}
