#pragma once
// The server object: it creates and stamps the client registry, serves at most one
// registry request per tick, keeps one client proxy per occupied slot and offers the
// client list to the rest of the server. It also sits between the devices and the
// clients for transport: it sees every control event of a device first, turns transport
// buttons into commands for the clients, lights the buttons from the clients' reports,
// and runs the scroll-wheel mode of the data wheel.
//
// Thread contract:
// - Constructed and destroyed on the thread that owns the server thread object; every
//   other operation, except the two below, runs on the server thread, whose run loop
//   carries the client sockets (the proxies are built there).
// - GetAllClientInfo and GetNumActiveClients may be called from any thread: they read
//   the list under the client-list lock, which the server thread takes whenever it
//   changes the list.
#include "SDK/include/Transport.h"
#include "midi/Errors.h"
#include "platform/core/SharedWordWatch.h"
#include "server/registry/ClientInfo.h"
#include "server/registry/IQuorvelServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct QuorvelEvent;
struct ServerData;
class QuorvelDevice;
class ServerClient;

namespace Process {
class ICriticalSection;
class IMutex;
template <class T>
class SharedMemoryHost;
} // namespace Process

// Another server process owns the live registry; this one must not start.
class ServerRunningError : public GeneralError {
public:
    explicit ServerRunningError(int processId);
    int ProcessId() const { return m_ProcessId; }

private:
    int m_ProcessId;
};

class QuorvelServer : public IQuorvelServer {
public:
    struct ProcessInfo {
        std::string name;
    };

    static constexpr int kLockWaitMs = 2000;
    // The highest id a server starts counting from when it takes over a dead server's
    // block; ids stay far below the menu tags' device flag (an id + 1 is a menu tag).
    static constexpr int kMaxFirstClientId = 1 << 29;

    // Takes the server's start lock, then creates the registry and stamps it; the ids of
    // its clients go on from those of a dead server whose block it takes over. Throws
    // ServerRunningError, leaving the block untouched, when another server holds the
    // lock or the block carries the live magic of a server process that still runs;
    // MemoryError when the block cannot be created.
    QuorvelServer();
    // Marks the registry lost, destroys any remaining proxy and removes the block's name.
    ~QuorvelServer() override;
    QuorvelServer(const QuorvelServer&) = delete;
    QuorvelServer& operator=(const QuorvelServer&) = delete;

    // Once per tick: one registry request (open, else remove, else add), then every
    // client's queued messages; and, once clients stopped leaving for a while, what the
    // allocator keeps of them goes back to the system. The elapsed time is not used.
    void ProcessClientEvents(long elapsedMs);
    // For a tick that would sleep through with nothing due: false while the registry has
    // work for the coming ticks (a client, a request waiting, memory to give back);
    // otherwise adds the word of the request bytes as it reads now, which a client rings
    // when it raises a request.
    bool WatchWhileIdle(std::vector<Platform::SharedWordWatch::Word>& words) const;

    // How long after the last client left the memory is given back: a burst of clients
    // leaving (a host closing a session) gives it back once, not once per client.
    static constexpr std::int64_t kGiveBackAfterMs = 1000;

    // Builds a proxy with id on the first free slot; false when the registry is full
    // (or the client list stayed locked), leaving the slot free.
    bool Add(int id);
    void RemoveClient(int id) override;
    // A client's transport report: play, loop and record light the buttons of every
    // device; loop and record also set the server's state. A value that is not a number
    // is dropped.
    void TransportEventFromClient(const TransportEvent& event) override;
    void SortClients() override;

    // Sends the command to every client whose mask takes it; the ReWire transport client
    // gets it only when no other client took it, and then whatever its mask says.
    void SendTransportToClients(_Transport transport, float value);
    // Every control event of a device, before its current interface sees it: transport
    // buttons, the start-up view and the scroll-wheel mode. False keeps the event from
    // the current interface.
    bool ProcessDeviceEvent(QuorvelDevice& device, const QuorvelEvent& event);
    // One scroll-wheel event of that many pixels; nothing for 0.
    void SendMouseWheelEvent(int amount);

    ServerClient* GetClientByID(int id);
    const ServerClient* GetClientByID(int id) const;
    // Clients shown in browsers; 0 when the list stays locked.
    int GetNumActiveClients() const;
    // One entry per client shown in browsers, in list order; empty when the list stays locked.
    std::vector<ClientInfo> GetAllClientInfo() const;
    // Whether the client at that list position is shown; index must be valid.
    bool ShouldListClientInBrowser(int index) const;
    ServerClient* FindReWireTransport() const;
    // Destroys every proxy, front first, without touching the header's count (shut-down).
    void CloseAllClients();
    void SetForegroundProcess(const ProcessInfo& info);
    const std::string& GetForegroundProcess() const { return m_ForegroundProcess; }

private:
    enum class Removal { Done, ListBusy };
    Removal Remove(int id);
    void ServeOpen(ServerData& registry);
    // False when the request must wait for a later tick.
    bool ServeRemove(ServerData& registry);
    void ServeAdd(ServerData& registry);
    std::size_t IndexOf(int id) const;
    // The data wheel: scrolls in scroll-wheel mode; otherwise whether the interface gets it.
    bool ProcessDial(const QuorvelDevice& device, float value);
    void GiveBackMemory();

    // Held from before the registry is made until after its name is removed: the live
    // check and the stamping are one step, and only the registry's maker removes it.
    std::unique_ptr<Process::IMutex> m_StartLock;
    std::unique_ptr<Process::SharedMemoryHost<ServerData>> m_Registry;
    std::vector<std::unique_ptr<ServerClient>> m_Clients;
    std::unique_ptr<Process::ICriticalSection> m_ClientsLock;
    bool m_RecordState = false;
    bool m_LoopState = false;
    bool m_ScrollWheelMode = false;
    bool m_ScrollWheelLatch = false;
    std::string m_ForegroundProcess;
    // When the last client left, while the memory it held has not been given back.
    std::int64_t m_LastLeftMs = 0;
    bool m_GiveBackPending = false;
};
