/*
 * Carries length-prefixed texts and single file descriptors over a socket. Both frame functions
 * move the four length bytes first and the text after them, through one loop that copes with
 * partial transfers. Descriptors travel as ancillary data beside a marker byte, so the two sides
 * must call their halves in the same order. After an error in mid-frame the caller can't tell
 * where the stream stands, so the connection can't carry a further frame.
 */
#include "BAS/HelperProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace BAS {

namespace {

// Moves all bytes with the step (a send or a read), repeating after signals.
template <class Step>
int Transfer(char* cursor, std::size_t size, Step step)
{
    while (size > 0) {
        const ssize_t moved = step(cursor, size);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return errno;
        // A step of 0 bytes means the peer closed its end; without this return the loop would
        // never finish, as size would stay the same.
        if (moved == 0)
            return EPIPE;
        cursor += moved;
        size -= std::size_t(moved);
    }
    return 0;
}

} // namespace

int WriteAll(int fd, const void* data, std::size_t size)
{
    // The cast only fits the cursor type shared with reading; send doesn't write to the data.
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the process.
    return Transfer(const_cast<char*>(static_cast<const char*>(data)), size,
                    [fd](char* at, std::size_t n) { return send(fd, at, n, MSG_NOSIGNAL); });
}

int ReadAll(int fd, void* data, std::size_t size)
{
    return Transfer(static_cast<char*>(data), size, [fd](char* at, std::size_t n) { return read(fd, at, n); });
}

int WriteFrame(int fd, const std::string& text)
{
    if (text.size() > kMaxMessageSize)
        return EINVAL;
    const std::uint32_t size = std::uint32_t(text.size());
    // Shifting makes the byte order independent of the machine: a size of 300 goes out as 0, 0, 1,
    // 44.
    const unsigned char length[4] = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                                     static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    if (int error = WriteAll(fd, length, sizeof length))
        return error;
    return WriteAll(fd, text.data(), text.size());
}

int ReadFrame(int fd, std::string& text)
{
    unsigned char length[4];
    if (int error = ReadAll(fd, length, sizeof length))
        return error;
    const std::uint32_t size = (std::uint32_t(length[0]) << 24) | (std::uint32_t(length[1]) << 16) |
                               (std::uint32_t(length[2]) << 8) | std::uint32_t(length[3]);
    if (size == 0 || size > kMaxMessageSize)
        return EINVAL;
    try {
        text.assign(size, '\0');
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    return ReadAll(fd, text.data(), size);
}

// The descriptor stays open on this side; the receiver gets its own duplicate.
int SendDescriptor(int fd, int descriptor)
{
    char mark = 'D';
    iovec io{&mark, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    for (;;) {
        const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent == 1)
            return 0;
        if (sent < 0 && errno == EINTR)
            continue;
        return sent < 0 ? errno : EPIPE;
    }
}

int ReceiveDescriptor(int fd, int& descriptor)
{
    descriptor = -1;
    char mark = 0;
    iovec io{&mark, 1};
    // Room beyond one descriptor lets a surplus one arrive and be counted and closed below; what
    // doesn't fit sets MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int)) * 2] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno;
    if (got == 0)
        return EPIPE;
    // Whatever arrived is closed unless it is exactly the one descriptor we expect.
    int received = -1, count = 0;
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t n = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
            int fdIn = -1;
            std::memcpy(&fdIn, CMSG_DATA(h) + i * sizeof(int), sizeof(int));
            // Two descriptors in one header fail the length test and are both closed here; with
            // one in each of two headers the first is kept until the count of 2 rejects it below.
            if (count++ == 0 && h->cmsg_len == CMSG_LEN(sizeof(int)))
                received = fdIn;
            else if (fdIn >= 0)
                close(fdIn);
        }
    }
    const bool good = mark == 'D' && count == 1 && received >= 0 && (message.msg_flags & MSG_CTRUNC) == 0;
    if (!good) {
        if (received >= 0)
            close(received);
        return EINVAL;
    }
    descriptor = received;
    return 0;
}

} // namespace BAS
