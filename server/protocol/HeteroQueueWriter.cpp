#include "server/protocol/HeteroQueueWriter.h"

#include "server/protocol/QueueInfo.h"
#include "server/protocol/UnixSocket.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

constexpr std::size_t kBufferCapacity = 256;

} // namespace

HeteroQueueWriter::HeteroQueueWriter(QueueInfo& peer) : m_Peer(peer), m_Mutex(Process::CreateLocalMutex())
{
    m_Buffer.reserve(kBufferCapacity);
    ConnectLocked();
}

HeteroQueueWriter::HeteroQueueWriter(QueueInfo& peer, std::size_t backlogBytes, Drain drain)
    : m_Peer(peer),
      m_Mutex(Process::CreateLocalMutex()),
      m_BacklogLimit(backlogBytes),
      m_Drain(drain),
      m_Loop(drain == Drain::RunLoop ? Platform::RunLoop::CurrentHandle() : nullptr)
{
    m_Buffer.reserve(kBufferCapacity);
    ConnectLocked();
}

HeteroQueueWriter::~HeteroQueueWriter()
{
    WatchWritable(false);
    CloseSocket();
}

void HeteroQueueWriter::TryConnect()
{
    if (!m_Mutex->Lock(kLockWaitMs))
        return;
    ConnectLocked();
    m_Mutex->Unlock();
}

void HeteroQueueWriter::ConnectLocked()
{
    if (m_Socket >= 0 || m_Broken)
        return;
    const std::string path = ReadQueuePath(m_Peer);
    if (path.rfind(SocketPathPrefix() + "{", 0) != 0)
        return;  // not published yet
    m_Socket = UnixSocket::Connect(path);
    // A socket another user made at the path is not the peer's: the peer's is gone, and
    // frames sent there would hand this session to someone else.
    if (m_Socket >= 0 && !UnixSocket::PeerIsSameUser(m_Socket)) {
        std::cerr << "HeteroQueueWriter refused a socket of another user (socket: " << path << ")" << std::endl;
        close(m_Socket);
        m_Socket = -1;
        m_Broken = true;
    }
}

bool HeteroQueueWriter::KeepsUntilConnected() const
{
    return m_Drain == Drain::OnPush && m_BacklogLimit > 0 && !m_Broken && m_Socket < 0;
}

void HeteroQueueWriter::CloseSocket()
{
    WatchWritable(false);
    m_BacklogStart += m_Backlog.size();
    m_Backlog.clear();
    m_Latest.clear();
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
}

void HeteroQueueWriter::WatchWritable(bool watch)
{
    if (!m_Loop)
        return;
    if (watch && m_WritableSource == 0)
        m_WritableSource = m_Loop->AddWritableSource(m_Socket, [this] { DrainBacklog(); });
    else if (!watch && m_WritableSource != 0) {
        m_Loop->RemoveSource(m_WritableSource);
        m_WritableSource = 0;
    }
}

bool HeteroQueueWriter::QueueLocked()
{
    if (m_Overflowed)
        return false;
    // What waits goes first, so that the new frame may follow it at once.
    if (m_Drain == Drain::OnPush && !m_Backlog.empty())
        DrainLocked();
    if (m_Socket < 0 && !KeepsUntilConnected())
        return false;
    std::size_t sent = 0;
    if (m_Backlog.empty() && m_Socket >= 0) {
        const long count = UnixSocket::SendSome(m_Socket, m_Buffer.data(), m_Buffer.size());
        if (count < 0) {
            std::cerr << "HeteroQueueWriter::Push error: " << errno << " (socket: " << ReadQueuePath(m_Peer) << ")"
                      << std::endl;
            m_Broken = true;
            CloseSocket();
            return false;
        }
        sent = std::size_t(count);
        if (sent == m_Buffer.size())
            return true;
    }
    // The rest of a frame begun must follow it, whatever the bound, or the stream would
    // fall out of step; a whole frame that does not fit is refused.
    if (sent == 0 && m_Backlog.size() + m_Buffer.size() > m_BacklogLimit) {
        if (!m_SaidFull)
            std::cerr << "HeteroQueueWriter: the peer reads nothing, " << m_Backlog.size()
                      << " bytes wait (socket: " << ReadQueuePath(m_Peer) << ")" << std::endl;
        // A client keeps its connection: once the server reads again, frames are taken again.
        m_SaidFull = m_Drain == Drain::OnPush;
        m_Overflowed = m_Drain == Drain::RunLoop;
        return false;
    }
    m_Backlog.insert(m_Backlog.end(), m_Buffer.begin() + std::ptrdiff_t(sent), m_Buffer.end());
    WatchWritable(true);
    return true;
}

void HeteroQueueWriter::DrainBacklog()
{
    if (!m_Mutex->Lock(kLockWaitMs))
        return;
    DrainLocked();
    m_Mutex->Unlock();
}

bool HeteroQueueWriter::Flush()
{
    if (!m_Mutex->Lock(kLockWaitMs))
        return false;
    if (!m_Backlog.empty())
        DrainLocked();
    const bool empty = m_Backlog.empty();
    m_Mutex->Unlock();
    return empty;
}

void HeteroQueueWriter::DrainLocked()
{
    if (KeepsUntilConnected())
        ConnectLocked();
    if (m_Socket >= 0 && !m_Backlog.empty()) {
        const long count = UnixSocket::SendSome(m_Socket, m_Backlog.data(), m_Backlog.size());
        if (count < 0) {
            // The peer is gone: what waited for it goes with it. A client says so once, as
            // a plain writer does; the server says it when it removes the client.
            if (m_Drain == Drain::OnPush)
                std::cerr << "HeteroQueueWriter::Push error: " << errno << " (socket: " << ReadQueuePath(m_Peer)
                          << ")" << std::endl;
            m_Broken = true;
            CloseSocket();
        } else {
            m_Backlog.erase(m_Backlog.begin(), m_Backlog.begin() + count);
            m_BacklogStart += std::uint64_t(count);
        }
    }
    if (m_Backlog.empty()) {
        WatchWritable(false);
        m_Latest.clear();
        m_SaidFull = false;
    }
}

bool HeteroQueueWriter::BeginFrameLocked(std::uint8_t type, const void* record, std::uint8_t size)
{
    ConnectLocked();
    if (m_Socket < 0 && !KeepsUntilConnected()) {
        m_Mutex->Unlock();
        return false;
    }
    m_Buffer.assign({type, size});
    const auto* bytes = static_cast<const unsigned char*>(record);
    m_Buffer.insert(m_Buffer.end(), bytes, bytes + size);
    return true;
}

bool HeteroQueueWriter::ReplaceLocked(std::uint32_t key)
{
    const auto found = m_Latest.find(key);
    if (found == m_Latest.end() || !found->second.replaceable || found->second.position < m_BacklogStart)
        return false;
    const std::uint64_t offset = found->second.position - m_BacklogStart;
    // Only a record of the same type and size: the stream keeps its frames whole.
    if (offset + m_Buffer.size() > m_Backlog.size() || std::memcmp(&m_Backlog[offset], m_Buffer.data(), 2) != 0)
        return false;
    std::memcpy(&m_Backlog[offset], m_Buffer.data(), m_Buffer.size());
    return true;
}

bool HeteroQueueWriter::PushKeyedFrame(std::uint8_t type, const void* record, std::uint8_t size, std::uint32_t key,
                                       bool replaceable)
{
    if (m_BacklogLimit == 0)
        return PushFrame(type, record, size);
    if (!m_Mutex->Lock(kLockWaitMs)) {
        std::cerr << "Failed to acquire write mutex for queue" << std::endl;
        return false;
    }
    if (!BeginFrameLocked(type, record, size))
        return false;
    // Once overflowed the peer is given up: nothing more is taken, not even in place.
    if (replaceable && !m_Overflowed && ReplaceLocked(key)) {
        m_Mutex->Unlock();
        return true;
    }
    const std::uint64_t end = m_BacklogStart + m_Backlog.size();
    const bool queued = QueueLocked();
    // Kept only when the whole frame went into the backlog; one that went out (even in
    // part) can no longer be written over.
    if (queued && m_BacklogStart + m_Backlog.size() == end + m_Buffer.size())
        m_Latest[key] = Queued{end, replaceable};
    else
        m_Latest.erase(key);
    m_Mutex->Unlock();
    return queued;
}

bool HeteroQueueWriter::PushFrame(std::uint8_t type, const void* record, std::uint8_t size)
{
    if (!m_Mutex->Lock(kLockWaitMs)) {
        std::cerr << "Failed to acquire write mutex for queue" << std::endl;
        return false;
    }
    if (!BeginFrameLocked(type, record, size))
        return false;
    if (m_BacklogLimit > 0) {
        const bool queued = QueueLocked();
        m_Mutex->Unlock();
        return queued;
    }

    const UnixSocket::SendResult result =
        UnixSocket::SendWhole(m_Socket, m_Buffer.data(), m_Buffer.size(), kSendTimeoutMs);
    const int error = errno;
    if (result != UnixSocket::SendResult::Sent)
        std::cerr << "HeteroQueueWriter::Push error: " << error << " (socket: " << ReadQueuePath(m_Peer) << ")"
                  << std::endl;
    // A connection that failed (the peer is gone) stays lost: it is said once, and later
    // pushes fail quietly instead of each repeating it. A full socket is no failure.
    const bool lost = result == UnixSocket::SendResult::NotSent && error != ETIMEDOUT && error != EAGAIN &&
                      error != EWOULDBLOCK;
    if (result == UnixSocket::SendResult::Broken || lost) {
        m_Broken = true;
        CloseSocket();
    }
    m_Mutex->Unlock();
    return result == UnixSocket::SendResult::Sent;
}
