#pragma once
// The registration of one connection in the client registry: the base of every
// connection. Building it adds the client (starting the server when none runs) and finds
// the client's slot; destroying it removes the client again.
//
// Requests go through the registry header's one call area, which every client process
// shares: a caller holds the lock "HaldmereQuorvelClient" from raising its request to
// reading the answer. Every wait here is bounded, so a server that lives but does not
// answer makes the call fail instead of holding the caller for ever.
//
// Thread contract: construction, OpenClient and destruction run on whichever thread the
// client uses for them; one call at a time per object. The slot is shared with the
// server process.
#include "midi/ProcessLocks.h"

#include <cstdint>
#include <memory>

struct ClientData;
struct ServerData;
class ServerConnection;

// Marks the registry lost when the server process it names has died. Only the process
// seen is marked: a new server that stamped the block meanwhile keeps it live.
void MarkLostWhenServerDied(ServerData& registry);

namespace Quorvel {
class Client;
} // namespace Quorvel

class ServerConnected {
public:
    static constexpr int kLockWaitMs = 2000;
    // How many lock waits of kLockWaitMs a call makes before it gives up (about 20 s):
    // long enough for a queue of other clients, each of whose calls is bounded too.
    static constexpr int kLockRounds = 10;
    // How many 10 ms polls a call waits for the server's answer (about 10 s).
    static constexpr int kAnswerPolls = 1000;
    static constexpr int kUnregistered = -999;

    // Registers: the add call, then the slot that carries the own id. Throws GeneralError
    // (the server's failure arrives as "server side error") or MemoryError "No spare
    // room for more clients"; nothing stays registered then.
    ServerConnected();
    // The remove call; never throws.
    ~ServerConnected();
    ServerConnected(const ServerConnected&) = delete;
    ServerConnected& operator=(const ServerConnected&) = delete;

    // The open call with the client's file name (cut to 261 characters) and GUID.
    void OpenClient(const char* fileName, const Quorvel::Client* client);
    // Whether the registry is marked lost; marks it first when the server process died.
    bool ServerLost();

    ClientData& Slot() const { return *m_Slot; }
    // Whether the slot still names this client's id and process. A client of a server
    // that died may find its slot given to a client of the next server, which starts its
    // ids again: it writes into the slot and asks for removal only while this holds.
    bool OwnsSlot() const;
    int ClientId() const { return m_ClientId; }

protected:
    // Takes the request lock; throws when the server is lost or the lock stays taken.
    void BeginCall();
    // Raises the request, waits for the answer, releases the lock; throws on failure.
    void ExecuteCall(std::uint8_t& request);
    void Cleanup();

private:
    void FindSlot();

    ClientData* m_Slot = nullptr;
    ServerConnection* m_Connection;
    int m_ClientId = kUnregistered;
    std::unique_ptr<Process::IMutex> m_Semaphore;
};
