#pragma once
// Reading files that other programs and users may have put in place: only a regular file
// is read. A FIFO, socket or device named like one would hold the reader (a FIFO until
// something writes to it, which may be never) or do something on being opened, so such a
// file is never opened for reading, and what is opened is checked on its descriptor, so
// that the check holds for what is read.
//
// Thread contract: any thread; no shared state.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace Platform {

// A descriptor for reading the file at path (links followed) when it is a regular file;
// -1 otherwise, with errno set (EINVAL for a file that is not a regular one). Never waits
// for another program. The caller closes it.
int OpenRegularFile(const std::string& path);

// The whole regular file at path; nothing when it is no regular file, cannot be read, or
// holds more than maxBytes.
std::optional<std::string> ReadRegularFile(const std::string& path,
                                           std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

enum class BoundedRead { READ, UNREADABLE, TOO_LARGE };

// As ReadRegularFile, telling a file of more than maxBytes from one that cannot be read.
// The size is taken from the opened descriptor before anything is read, so such a file is
// not read at all; should it grow meanwhile, the read still stops at the bound. text holds
// the file when the result is READ and is empty otherwise.
BoundedRead ReadBoundedRegularFile(const std::string& path, std::size_t maxBytes, std::string& text);

// Whether path names a regular file now (links followed); for choosing among candidates,
// which are read with the functions above.
bool IsRegularFile(const std::string& path);

} // namespace Platform
