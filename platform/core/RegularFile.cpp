/*
 * Opens and reads files only when they are regular ones. OpenRegularFile checks the path and then
 * the descriptor, ReadBoundedRegularFile reads from that descriptor up to a limit, and
 * ReadRegularFile reduces its result to text or nothing.
 */
#include "platform/core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace Platform {

int OpenRegularFile(const std::string& path)
{
    // What is plainly no regular file is not even opened: opening a device may act.
    struct stat before{};
    if (stat(path.c_str(), &before) != 0)
        return -1;
    if (!S_ISREG(before.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Without waiting: the path may name a FIFO by now.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Closed before errno is set, because close may change it.
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes)
{
    std::string text;
    if (ReadBoundedRegularFile(path, maxBytes, text) != BoundedRead::READ)
        return std::nullopt;
    return text;
}

BoundedRead ReadBoundedRegularFile(const std::string& path, std::size_t maxBytes, std::string& text)
{
    text.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return BoundedRead::UNREADABLE;
    struct stat st{};
    // Starting as anything but READ skips the loop below, so no byte is read.
    BoundedRead result = fstat(fd, &st) != 0 ? BoundedRead::UNREADABLE
                         : std::uintmax_t(st.st_size) > maxBytes ? BoundedRead::TOO_LARGE
                                                                  : BoundedRead::READ;
    char buffer[65536];
    while (result == BoundedRead::READ) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                result = BoundedRead::UNREADABLE;
            break;
        }
        // The text never exceeds maxBytes, so the subtraction cannot wrap, while a sum could. With
        // a limit of 100 and 90 bytes held, a piece of 20 is more than the 10 left and is not
        // appended.
        if (std::size_t(n) > maxBytes - text.size())
            result = BoundedRead::TOO_LARGE;
        else
            text.append(buffer, std::size_t(n));
    }
    close(fd);
    // Drops what was read before a failure, so that no caller takes a part for the whole.
    if (result != BoundedRead::READ)
        text.clear();
    return result;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace Platform
