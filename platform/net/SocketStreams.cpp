#include "platform/net/SocketStreams.h"

#include "platform/core/RunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace Platform {

// The socket shared by a pair: closed when the last stream lets go of it, if a stream
// was told to close it.
class SocketHandle {
public:
    explicit SocketHandle(int fd) : fd(fd) {}
    ~SocketHandle()
    {
        if (closeWithStreams)
            close(fd);
    }
    const int fd;
    bool closeWithStreams = false;
};

namespace {

std::atomic<int> g_FailPairs{0};

} // namespace

void FailSocketStreamsForTesting(int n)
{
    g_FailPairs = n;
}

bool CreateSocketStreams(int socket, std::shared_ptr<ReadStream>* read, std::shared_ptr<WriteStream>* write)
{
    if (socket < 0 || !read || !write)
        return false;
    if (g_FailPairs > 0) {
        --g_FailPairs;
        return false;
    }
    // The streams never wait on the socket: reads come when it is readable, and a write
    // takes what fits.
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    auto handle = std::make_shared<SocketHandle>(socket);
    read->reset(new ReadStream(handle));
    write->reset(new WriteStream(handle));
    return true;
}

// Read stream --------------------------------------------------------------------------

ReadStream::ReadStream(std::shared_ptr<SocketHandle> socket) : m_Socket(std::move(socket)) {}

ReadStream::~ReadStream()
{
    Disarm();
}

void ReadStream::SetClient(int events, Callback callback)
{
    m_Events = callback ? events : 0;
    m_Callback = std::move(callback);
}

void ReadStream::Schedule()
{
    m_Scheduled = true;
    Arm();
}

void ReadStream::Unschedule()
{
    m_Scheduled = false;
    Disarm();
}

bool ReadStream::Open()
{
    m_Open = true;
    Arm();
    return true;
}

void ReadStream::Close()
{
    m_Open = false;
    Disarm();
}

long ReadStream::Read(std::uint8_t* buffer, long max)
{
    if (!m_Open || !buffer || max <= 0)
        return -1;
    const ssize_t n = recv(m_Socket->fd, buffer, std::size_t(max), MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    return long(n);
}

void ReadStream::SetShouldCloseNativeSocket(bool close)
{
    m_Socket->closeWithStreams = close;
}

bool ReadStream::PeerHasEnded() const
{
    // The peer's end shows apart from the bytes before it, which the stream leaves unread.
    pollfd p{m_Socket->fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ReadStream::Arm()
{
    if (m_Source || !m_Scheduled || !m_Open || m_Ended)
        return;
    m_Loop = RunLoop::CurrentHandle();
    m_Source = m_Loop->AddFdSource(m_Socket->fd, [this] { OnReady(); });
}

void ReadStream::Disarm()
{
    if (!m_Source)
        return;
    m_Loop->RemoveSource(m_Source);
    m_Source = 0;
}

void ReadStream::OnReady()
{
    std::uint8_t byte;
    const ssize_t n = recv(m_Socket->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    const int event = n > 0 ? kStreamHasBytesAvailable : n == 0 ? kStreamEndEncountered : kStreamErrorOccurred;
    // The end and an error come once; a client that does not take the bytes waiting
    // would otherwise be called for ever.
    if (event != kStreamHasBytesAvailable || !(m_Events & event)) {
        m_Ended = event != kStreamHasBytesAvailable;
        Disarm();
    }
    if ((m_Events & event) && m_Callback) {
        Callback callback = m_Callback;  // the client may change it from inside
        callback(event);
    }
}

// Write stream -------------------------------------------------------------------------

WriteStream::WriteStream(std::shared_ptr<SocketHandle> socket) : m_Socket(std::move(socket)) {}

WriteStream::~WriteStream() = default;

bool WriteStream::Open()
{
    m_Open = true;
    return true;
}

void WriteStream::Close()
{
    m_Open = false;
}

bool WriteStream::CanAcceptBytes() const
{
    if (!m_Open)
        return false;
    pollfd p{m_Socket->fd, POLLOUT, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

long WriteStream::Write(const std::uint8_t* data, long length)
{
    if (!m_Open || !data || length <= 0)
        return -1;
    const ssize_t n = send(m_Socket->fd, data, std::size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    return long(n);
}

void WriteStream::SetShouldCloseNativeSocket(bool close)
{
    m_Socket->closeWithStreams = close;
}

} // namespace Platform
