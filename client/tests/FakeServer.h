#pragma once
// A stand-in for the server that speaks only what a client sees of it: the registry
// bytes of "QuorvelServer" 0 and one socket pair per client. It serves add, open and
// remove requests on a thread of its own, as the server does once per tick, and can be
// told to fail or to stop answering.
//
// Thread contract: one serving thread (it owns the sockets' run loop); every public
// operation may be called from any other thread.
#include "ChildProcess.h"
#include "platform/core/RunLoop.h"
#include "server/protocol/HeteroQueueReader.h"
#include "server/protocol/HeteroQueueWriter.h"
#include "server/protocol/Messages.h"
#include "server/protocol/QueueReader.h"
#include "server/protocol/ServerData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace Quorvel {
class Connection;
}

namespace ClientTests {

class FakeServer {
public:
    struct OpenCall {
        int id;
        std::string fileName;
        Quorvel::GUID type;
    };

    // Creates and stamps the registry (this process as the server) and starts serving.
    FakeServer();
    // Stops serving, marks the registry lost and removes its name.
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    ServerData& Registry() { return *m_Registry; }

    // false: requests stay raised until answering resumes.
    void SetAnswering(bool on) { m_Answering = on; }
    // While not answering, raised requests are taken as a server that is serving them
    // takes them, and answered once answering resumes.
    void SetTaking(bool on) { m_Taking = on; }
    // How many requests it took are still to be served.
    std::size_t TakenLeft() const { return m_TakenLeft; }
    void SetFailAdds(bool on) { m_FailAdds = on; }
    void SetFailOpens(bool on) { m_FailOpens = on; }
    // Adds are answered with success but no slot carries the new id.
    void SetLoseSlots(bool on) { m_LoseSlots = on; }

    std::vector<OpenCall> Opens() const;
    std::vector<int> Removes() const;
    std::vector<int> Clients() const;  // ids currently registered, in order of adding

    // Sends one frame to the client of that id; false when it cannot be sent within the
    // watchdog (no such client, or its socket stays full).
    template <class T>
    bool Send(int id, const T& record)
    {
        Peer* peer = Find(id);
        return peer != nullptr && SendWithRetry([&] { return peer->writer.Push(record); });
    }

    // Everything of type T that the client of that id sent so far, in arrival order.
    template <class T>
    std::vector<T> Received(int id)
    {
        Peer* peer = Find(id);
        if (peer == nullptr)
            return {};
        std::lock_guard<std::mutex> hold(peer->lock);
        auto& channel = std::get<Channel<T>>(peer->channels);
        T item;
        while (channel.reader.Take(item))
            channel.log.push_back(item);
        return channel.log;
    }
    // Forgets what was received so far.
    void ClearReceived(int id);

    // Waits (watchdog) until the client of that id has sent a UIEvent of that type;
    // false when none came.
    bool WaitForUIEvent(int id, std::int32_t type);
    // Waits until the server has everything the connection sent before this call. The
    // mark, the client's names, is sent again while none comes: a connection whose open
    // is still under way (it ends off the host's thread) owns no slot yet and sends
    // nothing, and a second mark is harmless.
    bool SyncWith(Quorvel::Connection& connection);
    template <class T>
    bool WaitForCount(int id, std::size_t count);

private:
    template <class T>
    struct Channel {
        explicit Channel(HeteroQueueParser& parser) : reader(parser) {}
        void Clear()
        {
            T item;
            while (reader.Take(item)) {
            }
            log.clear();
        }
        QueueReader<T> reader;
        std::vector<T> log;
    };
    struct Peer {
        explicit Peer(ClientData& slot);
        HeteroQueueReader reader;
        HeteroQueueWriter writer;
        std::mutex lock;  // guards the channels
        std::tuple<Channel<ParamEvent>, Channel<UIEvent>, Channel<TransportEvent>, Channel<ParamInfoEvent>,
                   Channel<ParamHint>>
            channels;
    };

    void Serve();
    void ServeOne();
    void TakeOne();
    std::array<std::uint8_t*, 3> Requests();
    void Serve(std::uint8_t* request);
    void ServeAdd();
    void ServeOpen();
    void ServeRemove();
    // Waits (watchdog) for the client to be added.
    Peer* Find(int id);
    static bool SendWithRetry(const std::function<bool()>& push);

    ServerData* m_Registry;
    std::atomic<bool> m_Stop{false};
    // The serving thread's run loop, woken to stop: a test that installs a test clock while
    // the thread waits can leave that wait far in the clock's future.
    // Shared, so that a wake-up posted as the serving thread ends finds its loop alive.
    std::shared_ptr<Platform::RunLoop> m_Loop;
    std::atomic<bool> m_Answering{true};
    std::atomic<bool> m_Taking{false};
    std::deque<std::uint8_t*> m_Taken;  // serving thread only
    std::atomic<std::size_t> m_TakenLeft{0};
    std::atomic<bool> m_FailAdds{false};
    std::atomic<bool> m_FailOpens{false};
    std::atomic<bool> m_LoseSlots{false};
    mutable std::mutex m_Lock;  // guards everything below
    std::map<int, std::unique_ptr<Peer>> m_Peers;
    std::vector<int> m_Order;
    // Removed clients' sockets: they belong to the serving thread's loop and go with it.
    std::vector<std::unique_ptr<Peer>> m_Removed;
    std::vector<OpenCall> m_Opens;
    std::vector<int> m_Removes;
    std::thread m_Thread;
};

template <class T>
bool FakeServer::WaitForCount(int id, std::size_t count)
{
    return WaitUntil([&] { return Received<T>(id).size() >= count; }, std::chrono::seconds(10));
}

} // namespace ClientTests
