/*
 * Accepts a single peer on a local socket and feeds its bytes to the inherited frame parser from
 * run loop callbacks. The constructor listens and publishes the path; the first peer of the same
 * user is taken, after which the listener closes. A full queue pauses reading and takes the
 * connection out of the loop, until messages have been drained and Resume or ReadNow is called.
 */
#include "server/protocol/HeteroQueueReader.h"

#include "server/protocol/QueueInfo.h"
#include "server/protocol/UnixSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kPieceSize = 1024;
// What one data callback takes at most, so that a flooding peer cannot hold the
// thread inside one callback; the rest is read when the loop comes round again.
constexpr int kMaxBytesPerCallback = 64 * 1024;

} // namespace

HeteroQueueReader::HeteroQueueReader(QueueInfo& info) : m_Info(info), m_Loop(Platform::RunLoop::CurrentHandle())
{
    Reset();
    const std::string path = NewSocketPath();
    m_Listener = UnixSocket::Listen(path);
    // On failure m_Path stays empty and no path is published, so the destructor has nothing to
    // unlink.
    if (m_Listener < 0) {
        std::printf("QueueReader failed to create accept socket (errno: %d), : %s\n", errno, path.c_str());
        std::fflush(stdout);
        return;
    }
    m_Path = path;
    m_ListenerSource = m_Loop->AddFdSource(m_Listener, [this] { SocketProc(Callback::Accept); });
    // Published last, once the socket is listening, so that a peer that reads the path can
    // connect.
    WriteQueuePath(m_Info, m_Path);
}

HeteroQueueReader::~HeteroQueueReader()
{
    CloseConnection();
    CloseListener();
    if (!m_Path.empty())
        unlink(m_Path.c_str());
}

void HeteroQueueReader::SocketProc(Callback type)
{
    if (type == Callback::Accept)
        AcceptPending();
    else
        ReadAvailable();
}

void HeteroQueueReader::AcceptPending()
{
    for (;;) {
        const int fd = UnixSocket::Accept(m_Listener);
        if (fd < 0)
            break;
        // Connections still waiting behind the accepted one are closed here, before the listener
        // goes.
        if (m_PeerServed) {
            close(fd);
            continue;
        }
        // A refusal leaves m_PeerServed unset, so the listener stays open for a later peer.
        if (!UnixSocket::PeerIsSameUser(fd)) {
            std::fprintf(stderr, "QueueReader refused a connection from another user (socket: %s)\n", m_Path.c_str());
            close(fd);
            continue;
        }
        m_PeerServed = true;
        m_PeerProcessId = UnixSocket::PeerProcessId(fd);
        m_Connection = fd;
        m_ConnectionSource = m_Loop->AddFdSource(fd, [this] { SocketProc(Callback::Data); });
    }
    if (m_PeerServed)
        CloseListener();
}

void HeteroQueueReader::ReadAvailable()
{
    unsigned char piece[kPieceSize];
    for (int total = 0; total < kMaxBytesPerCallback && m_Connection >= 0;) {
        // Checked before each piece, not each message, so a queue can pass its limit by what one
        // piece completes.
        if (IsFull()) {
            // Left in the socket until Resume; a readable source not read would spin.
            m_Loop->RemoveSource(m_ConnectionSource);
            m_ConnectionSource = 0;
            m_Paused = true;
            return;
        }
        const ssize_t count = recv(m_Connection, piece, sizeof piece, MSG_DONTWAIT);
        if (count > 0) {
            ParseData(int(count), piece);
            total += int(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            // The peer closed (or the socket failed): a closed socket stays readable
            // for ever, so it must leave the run loop.
            CloseConnection();
        }
    }
}

void HeteroQueueReader::Resume()
{
    if (!m_Paused || m_Connection < 0 || IsFull())
        return;
    m_Paused = false;
    m_ConnectionSource = m_Loop->AddFdSource(m_Connection, [this] { SocketProc(Callback::Data); });
}

void HeteroQueueReader::ReadNow()
{
    // Resume comes first because a paused reader may read again only once the queues have room; if
    // it stays paused, nothing is read.
    Resume();
    if (!m_Paused)
        ReadAvailable();
}

void HeteroQueueReader::CloseListener()
{
    if (m_ListenerSource != 0)
        m_Loop->RemoveSource(m_ListenerSource);
    m_ListenerSource = 0;
    if (m_Listener >= 0)
        close(m_Listener);
    m_Listener = -1;
}

void HeteroQueueReader::CloseConnection()
{
    // The source leaves the loop before the descriptor is closed, as its number may be reused at
    // once. The cleared members make a second call do nothing.
    if (m_ConnectionSource != 0)
        m_Loop->RemoveSource(m_ConnectionSource);
    m_ConnectionSource = 0;
    if (m_Connection >= 0)
        close(m_Connection);
    m_Connection = -1;
}
