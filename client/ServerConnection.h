#pragma once
// The client library's one mapping of the client registry ("QuorvelServer" 0) in this
// process. Made by the first connection, which starts the server when none runs; kept
// until the process ends, so later connections never start the server again.
//
// Thread contract: Get may be called from any thread (the first caller builds the
// singleton, the others wait for it). The registry itself is shared with other processes
// and read through atomic operations.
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

    // The process's connection, built on the first call. Throws MemoryError "Unable to
    // create shared memory", GeneralError "Can't locate server" or "Timeout waiting for
    // server to start"; a failed first call leaves no singleton, so a later one tries again.
    static ServerConnection& Get();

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
