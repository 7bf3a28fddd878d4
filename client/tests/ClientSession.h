#pragma once
// One client connected through the connector to the library staged in the build's
// system root, against a fake server in the same process: what a plug-in-side process
// sees. Build it in a child process (one registry connection per process).
//
// Thread contract: the session's thread is the connection's creating thread: Pump runs
// its loop, which parses what the server sends.
#include "FakeServer.h"
#include "RecordingClient.h"
#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"

#include <memory>

namespace ClientTests {

class ClientSession {
public:
    // Connects and, unless told not to, initialises.
    explicit ClientSession(RecordingClient::Config config = {}, bool initialize = true);
    ~ClientSession();

    // Runs this thread's loop until nothing more is ready: whatever the server sent
    // before is parsed.
    void Pump();
    // Sends one frame to the client and lets its loop parse it.
    template <class T>
    void Deliver(const T& record)
    {
        server.Send(id, record);
        Pump();
    }
    // Pump, then Update the given number of times.
    void Update(int times = 1);
    // Waits until the server has everything the client sent before this call (a focus
    // request travels behind it and is waited for).
    void Sync();
    // Sync, then forget everything the server received so far.
    void Settle();

    FakeServer server;
    RecordingClient client;
    QuorvelConnectionStatus status = QuorvelConnectionStatus(-1);
    Quorvel::Connection* connection = nullptr;
    int id = -1;

private:
    std::size_t m_Syncs = 0;
};

// The events of one type among those given, in order.
std::vector<UIEvent> OfType(const std::vector<UIEvent>& events, std::int32_t type);

// Sets QUORVEL_ROOT to the build's system root, where the library is staged.
void UseStagedLibrary();

} // namespace ClientTests
