#pragma once
// The registration of one connection in the client registry: the base of every
// connection. Building it queues the registration, which starts the server when none
// runs (ServerConnection) and makes the add call; destroying it queues the remove call.
//
// Requests go through the registry header's one call area, which every client process
// shares: a caller holds the lock "HaldmereQuorvelClient" from raising its request to
// reading the answer. The calls run on the process's registry worker (RegistryCalls),
// in the order they were queued; a host's thread waits for one at most
// RegistryCalls::kHostWait and goes on without its end, which then comes later: a
// server that hangs, or one that takes seconds to start, never holds a host; a
// connection whose server never came does nothing. Each wait of a call is bounded; one
// that ends for a server that lives but does not answer, or for a lock another client
// keeps, is made again, so the call completes once the server answers.
//
// Thread contract: construction, OpenClient and destruction run on whichever thread the
// client uses for them; one call at a time per object. The queries may run on any
// thread. The slot is shared with the server process.
#include "client/RegistryCalls.h"

#include <cstdint>
#include <functional>
#include <memory>

struct ClientData;
struct ServerData;
class ServerConnection;

// Marks the registry lost when the server process it names has died. Only the process
// seen is marked: a new server that stamped the block meanwhile keeps it live.
void MarkLostWhenServerDied(ServerData& registry);

namespace Quorvel {
class Client;
class GUID;
} // namespace Quorvel

class ServerConnected {
public:
    static constexpr int kLockWaitMs = 2000;
    // How many lock waits of kLockWaitMs one attempt makes before it starts again (about
    // 20 s): long enough for a queue of other clients, each of whose calls is bounded too.
    static constexpr int kLockRounds = 10;
    // How many 10 ms polls one attempt waits for the server's answer (about 10 s).
    static constexpr int kAnswerPolls = 1000;
    static constexpr int kUnregistered = -999;

    // Queues the registration: the server reached (started when none runs), the add
    // call, then the slot that carries the own id. The request lock is opened here and
    // its failure thrown; the registration's own end is awaited by AwaitRegistration.
    ServerConnected();
    // Queues the remove call and waits for it at most RegistryCalls::kHostWait; never throws.
    ~ServerConnected();
    ServerConnected(const ServerConnected&) = delete;
    ServerConnected& operator=(const ServerConnected&) = delete;

    // The open call with the client's file name (cut to 261 characters) and GUID, waited
    // for at most RegistryCalls::kHostWait; what it threw in that time is thrown here.
    void OpenClient(const char* fileName, const Quorvel::Client* client);
    // Whether the registry is marked lost; marks it first when the server process died.
    // False before the registration reached the registry.
    bool ServerLost();
    // True once the registration found no server: the one it started did not come, or the
    // registry could not be opened. Such a connection does nothing.
    bool WithoutServer() const;

    // Only once registered (IsRegistered).
    ClientData& Slot() const { return *FoundSlot(); }
    // The own slot; null until the registration has found it.
    ClientData* FoundSlot() const;
    bool IsRegistered() const { return FoundSlot() != nullptr; }
    // Whether the slot still names this client's id and process. A client of a server
    // that died may find its slot given to a client of the next server, which starts its
    // ids again: it writes into the slot and asks for removal only while this holds.
    bool OwnsSlot() const;
    int ClientId() const;

protected:
    // Queues step to run on the worker once the registration has found the slot (it is
    // not run when the registration failed), and waits for it at most
    // RegistryCalls::kHostWait. When the registration failed within that time, its
    // failure ("Can't locate server", "Timeout waiting for server to start", "server side
    // error", "No spare room for more clients", "Can't execute server function call") is
    // thrown.
    void AwaitRegistration(std::function<void(ClientData&)> step);
    // The steps of a queued open call, each run on the worker (any may be empty).
    struct OpenSteps {
        std::function<void()> before;  // first, once registered
        std::function<void()> after;   // once the call succeeded
        std::function<void()> failed;  // when the call or a step threw, or there is no server
    };
    // Queues the open call; what the call or the steps throw ends the outcome.
    std::shared_ptr<RegistryCalls::Outcome> QueueOpen(const char* fileName, const Quorvel::GUID& type,
                                                      OpenSteps steps);

private:
    class Entry;

    std::shared_ptr<Entry> m_Entry;
    std::shared_ptr<RegistryCalls::Outcome> m_Registration;
};
