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

HeteroQueueWriter::~HeteroQueueWriter()
{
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
}

void HeteroQueueWriter::CloseSocket()
{
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
}

bool HeteroQueueWriter::PushFrame(std::uint8_t type, const void* record, std::uint8_t size)
{
    if (!m_Mutex->Lock(kLockWaitMs)) {
        std::cerr << "Failed to acquire write mutex for queue" << std::endl;
        return false;
    }
    ConnectLocked();
    if (m_Socket < 0) {
        m_Mutex->Unlock();
        return false;
    }
    m_Buffer.assign({type, size});
    const auto* bytes = static_cast<const unsigned char*>(record);
    m_Buffer.insert(m_Buffer.end(), bytes, bytes + size);

    const UnixSocket::SendResult result =
        UnixSocket::SendWhole(m_Socket, m_Buffer.data(), m_Buffer.size(), kSendTimeoutMs);
    if (result != UnixSocket::SendResult::Sent) {
        const int error = errno;
        std::cerr << "HeteroQueueWriter::Push error: " << error << " (socket: " << ReadQueuePath(m_Peer) << ")"
                  << std::endl;
    }
    if (result == UnixSocket::SendResult::Broken) {
        m_Broken = true;
        CloseSocket();
    }
    m_Mutex->Unlock();
    return result == UnixSocket::SendResult::Sent;
}
