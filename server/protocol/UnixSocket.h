#pragma once
// The few UNIX stream socket operations that the queue ends need. Descriptors are
// non-blocking and close on exec; the caller owns and closes them.
//
// Thread contract: free functions; any thread.
#include <cstddef>
#include <string>

namespace UnixSocket {

// A socket bound to path (its file private to this user, mode 0600) and listening;
// -1 with errno set on failure.
int Listen(const std::string& path);
// The next pending connection, or -1 (errno EAGAIN when none is pending).
int Accept(int listener);
// Whether the process at the other end runs as this process's user.
bool PeerIsSameUser(int fd);
// The process at the other end, as the system recorded it when it connected; 0 when
// unknown.
int PeerProcessId(int fd);
// A socket connected to path without waiting; -1 with errno set on failure.
int Connect(const std::string& path);

enum class SendResult {
    Sent,     // the whole frame went out
    NotSent,  // nothing went out (errno tells why); the stream is still in step
    Broken,   // part went out and the rest could not follow; the stream is unusable
};
// Sends all size bytes, waiting at most timeoutMs for room; never raises SIGPIPE.
SendResult SendWhole(int fd, const void* bytes, std::size_t size, int timeoutMs);
// Sends what fits now without waiting: the count of bytes that went out (0 when the
// socket is full), or -1 with errno set when the socket failed. Never raises SIGPIPE.
long SendSome(int fd, const void* bytes, std::size_t size);

} // namespace UnixSocket
