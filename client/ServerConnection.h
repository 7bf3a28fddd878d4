#pragma once
// The client library's one mapping of the client registry ("QuorvelServer" 0) in this
// process. Made by the first connection that finds the server, which starts it when none
// runs; kept until the process ends, so later connections never start the server again.
//
// Each try to reach the server is an attempt: every connection built while an attempt has
// not failed waits for that attempt, so that connections made together launch the server
// once. A failed attempt leaves no mapping, and connections built after it start the
// server again.
//
// Thread contract: CurrentAttempt may be called from any thread and never waits for a
// start. Get runs on the registry worker (RegistryCalls), since starting the server takes
// seconds; calls from several threads are serialised. The registry itself is shared with
// other processes and read through atomic operations.
#include <memory>

struct ServerData;

namespace Process {
template <class T>
class SharedMemoryClient;
} // namespace Process

class ServerConnection {
public:
    static constexpr int kServerStartWaitMs = 5000;
    static constexpr int kPollMs = 10;

    // The attempt a connection built now waits for.
    static unsigned CurrentAttempt();
    // The process's connection, built by the first call of an attempt. Throws MemoryError
    // "Unable to create shared memory", GeneralError "Can't locate server" or "Timeout
    // waiting for server to start"; the other calls of a failed attempt throw its failure
    // again without a second launch.
    static ServerConnection& Get(unsigned attempt);

    // The registry carries the live magic of a server process that still runs.
    bool IsRunning() const;
    // Polls IsRunning ms / 10 + 1 times, 10 ms apart; true as soon as it holds.
    bool Wait(int ms) const;

    ServerData& Registry();

private:
    ServerConnection();
    ~ServerConnection();

    std::unique_ptr<Process::SharedMemoryClient<ServerData>> m_Registry;
};
