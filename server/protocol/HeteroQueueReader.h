#pragma once
// The listening end of one direction of a client connection: it listens on a fresh
// socket path, publishes the path for the peer, serves the first connection of its own
// user, and parses what arrives on it.
//
// Only one peer is ever served: once it is connected the listening socket is closed,
// so later connections are refused; a connection from another user is closed at once
// and does not count as the peer. When the peer closes, its socket is closed too and
// the messages already parsed stay readable.
//
// Thread contract: construct and destroy on one thread; the sockets are sources of that
// thread's run loop and feed the parser there. Reading the parsed messages (Read,
// QueueReader) may happen on another thread.
#include "platform/core/RunLoop.h"
#include "server/protocol/HeteroQueueParser.h"

#include <memory>
#include <string>

struct QueueInfo;

class HeteroQueueReader : public HeteroQueueParser {
public:
    // Creates the listening socket and copies its path into info. On failure it prints
    // a line to standard output and leaves info as it was, so no peer ever connects.
    explicit HeteroQueueReader(QueueInfo& info);
    // Closes both sockets and removes the socket file.
    ~HeteroQueueReader() override;

    bool IsListening() const { return m_Listener >= 0; }
    bool IsConnected() const { return m_Connection >= 0; }
    // The path listened on; empty when the socket could not be created.
    const std::string& Path() const { return m_Path; }
    // Takes bytes from the peer again once the queues have room (after SetQueueLimit
    // paused reading). On the reader's thread.
    void Resume();
    bool IsPaused() const { return m_Paused; }
    // Parses what the peer's socket holds now, without waiting for the run loop, as far
    // as the queues take it. On the reader's thread.
    void ReadNow();
    // The process of the served peer, from the socket's credentials (not from anything
    // the peer wrote); 0 until a peer connected.
    int PeerProcessId() const { return m_PeerProcessId; }

private:
    enum class Callback { Accept, Data };
    void SocketProc(Callback type);
    void AcceptPending();
    void ReadAvailable();
    void CloseListener();
    void CloseConnection();

    QueueInfo& m_Info;
    std::string m_Path;
    int m_Listener = -1;
    int m_Connection = -1;
    bool m_PeerServed = false;
    bool m_Paused = false;
    int m_PeerProcessId = 0;  // the connection is out of the run loop while the queues are full
    std::shared_ptr<Platform::RunLoop> m_Loop;
    Platform::RunLoop::SourceId m_ListenerSource = 0;
    Platform::RunLoop::SourceId m_ConnectionSource = 0;
};
