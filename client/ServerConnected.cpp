#include "client/ServerConnected.h"

#include "SDK/include/Client.h"
#include "server/protocol/OSXMutex.h"
#include "client/ServerConnection.h"
#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "platform/core/SharedWordWatch.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

// A wait that ended while the server lives: the call is made again.
class CallTimeout : public GeneralError {
public:
    using GeneralError::GeneralError;
};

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

// One client's registration, shared by the connection and the steps queued for it on the
// registry worker, which may run after the connection has gone. The calls run on the
// worker only; the slot and the id are read from any thread.
class ServerConnected::Entry {
public:
    Entry()
        : m_Attempt(ServerConnection::CurrentAttempt()),
          m_Semaphore(Process::CreateIMutex(GetClientLockName().c_str()))
    {
    }

    // Worker: reaches the server, starting it when none runs, then the add call and the
    // slot scan, made again while only waits end them and the connection is still wanted.
    void Register()
    {
        ThrowWhenGivenBack();
        try {
            m_Connection.store(&ServerConnection::Get(m_Attempt));
        } catch (...) {
            m_WithoutServer.store(true);
            throw;
        }
        ThrowWhenGivenBack();
        for (;;) {
            try {
                AddOnce();
                return;
            } catch (const CallTimeout&) {
                if (!m_Wanted.load())
                    throw;
            }
        }
    }

    // Worker: the open call, made again as the add is.
    void Open(const std::string& fileName, const Quorvel::GUID& type)
    {
        for (;;) {
            try {
                OpenOnce(fileName, type);
                return;
            } catch (const CallTimeout&) {
                if (!m_Wanted.load())
                    throw;
            }
        }
    }

    // Worker: the remove call of a registered client that still owns its slot, made
    // again until the server answered or is gone; never throws.
    void Remove()
    {
        ClientData* slot = m_Slot.load();
        // A slot found is left alone once another client holds it.
        if (slot == nullptr || !OwnsSlot())
            return;
        for (;;) {
            try {
                BeginCall();
                ExecuteCall(m_Connection.load()->Registry().removeRequest);
                return;
            } catch (const CallTimeout&) {
                continue;
            } catch (...) {
                // Nothing to report to: the client goes away either way, and the server
                // drops a dead client's slot itself.
                return;
            }
        }
    }

    bool ServerLost()
    {
        ServerConnection* connection = m_Connection.load();
        if (connection == nullptr)
            return false;  // no registry reached yet
        ServerData& registry = connection->Registry();
        MarkLostWhenServerDied(registry);
        return AtomicLoad(registry.magic) == kRegistryLost;
    }

    ClientData* Slot() const { return m_Slot.load(); }
    int ClientId() const { return m_ClientId.load(); }
    bool OwnsSlot() const
    {
        const ClientData* slot = m_Slot.load();
        return slot && AtomicLoad(slot->id) == m_ClientId.load() &&
               AtomicLoad(slot->processId) == Process::GetClientProcessID();
    }
    // The host gave the connection back: a registration still waiting need not go on.
    void Abandon() { m_Wanted.store(false); }
    bool WithoutServer() const { return m_WithoutServer.load(); }

private:
    // Given back before its turn came, or while the server started: nothing to add and
    // take back again.
    void ThrowWhenGivenBack() const
    {
        if (!m_Wanted.load())
            throw GeneralError("Can't execute server function call");
    }

    void AddOnce()
    {
        ServerData& registry = m_Connection.load()->Registry();
        BeginCall();
        m_ClientId.store(AtomicLoad(registry.nextClientId));
        ExecuteCall(registry.addRequest);
        ClientData* slot = FindSlot();
        if (slot == nullptr) {
            // The add that found none is taken back.
            try {
                BeginCall();
                ExecuteCall(registry.removeRequest);
            } catch (...) {
            }
            throw MemoryError("No spare room for more clients");
        }
        AtomicStore(slot->processId, Process::GetClientProcessID());
        m_Slot.store(slot);
    }

    ClientData* FindSlot()
    {
        BeginCall();
        ClientData* found = nullptr;
        for (ClientData& slot : m_Connection.load()->Registry().clients) {
            if (AtomicLoad(slot.id) == m_ClientId.load()) {
                found = &slot;
                break;
            }
        }
        m_Semaphore->Unlock();
        return found;
    }

    void OpenOnce(const std::string& fileName, const Quorvel::GUID& type)
    {
        ServerData& registry = m_Connection.load()->Registry();
        BeginCall();
        LockRelease lock(*m_Semaphore);
        WriteSharedText(registry.openFileName, kMaxOpenFileNameLength + 1, fileName);
        std::memcpy(registry.openGUID.words, type.words, sizeof type.words);
        lock.HandOver();
        ExecuteCall(registry.openRequest);
    }

    // Takes the request lock; throws when the server is lost or the lock stays taken.
    void BeginCall()
    {
        bool locked = false;
        for (int round = 0; !locked;) {
            if (ServerLost())
                break;
            locked = m_Semaphore->Lock(kLockWaitMs);
            if (!locked && ++round >= kLockRounds)
                throw CallTimeout("Timeout waiting for another client's server call");
            if (!locked)
                Platform::SleepMs(ServerConnection::kPollMs);
        }
        if (ServerLost()) {
            if (locked)
                m_Semaphore->Unlock();
            throw GeneralError("Can't execute server function call");
        }
    }

    // Raises the request, waits for the answer, releases the lock; throws on failure.
    void ExecuteCall(std::uint8_t& request)
    {
        ServerData& registry = m_Connection.load()->Registry();
        LockRelease lock(*m_Semaphore);
        AtomicStore(registry.result, 0, std::memory_order_relaxed);
        AtomicStore(registry.callerId, m_ClientId.load(), std::memory_order_relaxed);
        // Release order: the server that sees the request also sees what came before it.
        AtomicStore(request, kRequestRaised);
        // An idle server sleeps through its ticks until a request rings.
        Platform::SharedWordWatch::Ring(&request);
        for (int poll = 0; AtomicLoad(request) != kRequestIdle; ++poll) {
            if (ServerLost())
                throw GeneralError("server lost while calling");
            // Withdrawn, so the next caller's request is not taken for this one; one the
            // server took is being served, and its answer is waited for.
            if (poll >= kAnswerPolls && WithdrawRequest(request)) {
                AtomicStore(registry.callerId, -1);
                throw CallTimeout("Timeout waiting for server to answer");
            }
            Platform::SleepMs(ServerConnection::kPollMs);
        }
        const std::uint8_t result = AtomicLoad(registry.result);
        AtomicStore(registry.callerId, -1);
        lock.Release();
        if (result != 0)
            throw GeneralError("server side error");
    }

    // The start this registration waits for, when no server ran.
    const unsigned m_Attempt;
    // Set by Register before any call; read by the queries from any thread.
    std::atomic<ServerConnection*> m_Connection{nullptr};
    std::atomic<bool> m_WithoutServer{false};
    std::unique_ptr<Process::IMutex> m_Semaphore;
    std::atomic<ClientData*> m_Slot{nullptr};
    std::atomic<int> m_ClientId{kUnregistered};
    std::atomic<bool> m_Wanted{true};
};

ServerConnected::ServerConnected() : m_Entry(std::make_shared<Entry>())
{
    m_Registration = RegistryCalls::Get().Queue([entry = m_Entry] { entry->Register(); });
}

ServerConnected::~ServerConnected()
{
    m_Entry->Abandon();
    RegistryCalls::Get().Queue([entry = m_Entry] { entry->Remove(); })->Wait();
}

void ServerConnected::AwaitRegistration(std::function<void(ClientData&)> step)
{
    const auto done = RegistryCalls::Get().Queue([entry = m_Entry, step = std::move(step)] {
        if (ClientData* slot = entry->Slot())
            step(*slot);
    });
    if (!done->Wait())
        return;  // the registration goes on off this thread
    // Queued after the registration: once it ended, so had the registration.
    m_Registration->Rethrow();
    done->Rethrow();
}

std::shared_ptr<RegistryCalls::Outcome> ServerConnected::QueueOpen(const char* fileName, const Quorvel::GUID& type,
                                                                   OpenSteps steps)
{
    return RegistryCalls::Get().Queue(
        [entry = m_Entry, name = std::string(fileName ? fileName : ""), type, steps = std::move(steps)] {
            try {
                if (entry->Slot() == nullptr && entry->WithoutServer()) {
                    // Nothing to open: the connection does nothing, and what waited for
                    // the call is let go.
                    if (steps.failed)
                        steps.failed();
                    return;
                }
                if (entry->Slot() == nullptr)
                    throw GeneralError("Can't execute server function call");
                if (steps.before)
                    steps.before();
                entry->Open(name, type);
                if (steps.after)
                    steps.after();
            } catch (...) {
                if (steps.failed)
                    steps.failed();
                throw;
            }
        });
}

void ServerConnected::OpenClient(const char* fileName, const Quorvel::Client* client)
{
    const auto done = QueueOpen(fileName, client->GetGUID(), {});
    if (done->Wait())
        done->Rethrow();
}

bool ServerConnected::ServerLost()
{
    return m_Entry->ServerLost();
}

bool ServerConnected::WithoutServer() const
{
    return m_Entry->WithoutServer();
}

ClientData* ServerConnected::FoundSlot() const
{
    return m_Entry->Slot();
}

bool ServerConnected::OwnsSlot() const
{
    return m_Entry->OwnsSlot();
}

int ServerConnected::ClientId() const
{
    return m_Entry->ClientId();
}
