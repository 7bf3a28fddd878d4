/*
 * Opens, accepts, identifies and writes to UNIX stream sockets by plain descriptor, reporting
 * failure through the return value and errno. Listening and connecting start from one helper that
 * fills in the address and makes the non-blocking socket, and both close it on failure without
 * losing the errno of the call that failed. The two senders differ when the socket is full: one
 * polls for room until a deadline, the other returns at once.
 */
#include "server/protocol/UnixSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace UnixSocket {
namespace {

// A new stream socket and the address of path for it; -1 when the path does not fit.
int NewSocketFor(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The field must also hold the terminating NUL, which the zeroed address supplies, so a path
    // exactly as long as sun_path is refused too.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// close may overwrite errno, which the callers leave set for whoever called them.
void CloseKeepingErrno(int fd)
{
    const int saved = errno;
    close(fd);
    errno = saved;
}

} // namespace

int Listen(const std::string& path)
{
    sockaddr_un address;
    const int fd = NewSocketFor(path, address);
    if (fd < 0)
        return -1;
    // The file takes the socket's mode at bind, so only this user can ever connect;
    // the chmod afterwards covers systems where the mode is not carried over.
    if (fchmod(fd, 0600) != 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    if (chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0) {
        CloseKeepingErrno(fd);
        // The file now comes from this call's own bind, so it is removed. The branch above must
        // leave it alone: bind also fails when the path already belongs to another socket.
        unlink(path.c_str());
        return -1;
    }
    return fd;
}

int Accept(int listener)
{
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // An interrupted call or a connection aborted while pending says nothing about the next
        // one, so the loop asks again.
        if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED))
            return fd;
    }
}

bool PeerIsSameUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials &&
           credentials.uid == geteuid();
}

int PeerProcessId(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return 0;
    return int(credentials.pid);
}

int Connect(const std::string& path)
{
    sockaddr_un address;
    const int fd = NewSocketFor(path, address);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    return fd;
}

SendResult SendWhole(int fd, const void* bytes, std::size_t size, int timeoutMs)
{
    const auto* next = static_cast<const unsigned char*>(bytes);
    std::size_t left = size;
    // Real time, not the host clock: poll waits in real time.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (left > 0) {
        const ssize_t sent = send(fd, next, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            next += sent;
            left -= std::size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        const bool started = left < size;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return started ? SendResult::Broken : SendResult::NotSent;
        // Rounded up: with 0.3 ms left this polls for 1 ms instead of counting as expired.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd polled{fd, POLLOUT, 0};
        if (wait <= 0 || poll(&polled, 1, int(wait)) <= 0) {
            errno = ETIMEDOUT;
            // After a partial send the peer takes whatever follows as the rest of this frame,
            // hence Broken.
            return started ? SendResult::Broken : SendResult::NotSent;
        }
    }
    return SendResult::Sent;
}

long SendSome(int fd, const void* bytes, std::size_t size)
{
    for (;;) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return long(sent);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

} // namespace UnixSocket

