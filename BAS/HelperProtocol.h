#pragma once
// The framing of the privileged helper protocol, shared by the client and the helper
// tool: whole writes and reads that repeat after signals, length-prefixed property lists
// (a 32-bit big-endian length of 1 to 1 MiB), and descriptors passed one per "D" byte.
// Every function returns 0 or a system error number (EPIPE when the peer has gone).
#include <cstddef>
#include <cstdint>
#include <string>

namespace BAS {

constexpr std::uint32_t kMaxMessageSize = 1024 * 1024;
constexpr const char* kCommandKey = "com.apple.dts.BetterAuthorizationSample.command";
constexpr const char* kErrorKey = "com.apple.dts.BetterAuthorizationSample.error";
constexpr const char* kDescriptorArrayKey = "com.apple.dts.BetterAuthorizationSample.descriptors";
constexpr std::size_t kExternalFormSize = 32;

int WriteAll(int fd, const void* data, std::size_t size);
int ReadAll(int fd, void* data, std::size_t size);
// EINVAL when the text is longer than kMaxMessageSize; then nothing is written.
int WriteFrame(int fd, const std::string& text);
// EINVAL for a length of 0 or beyond kMaxMessageSize, ENOMEM when there is no room.
int ReadFrame(int fd, std::string& text);
int SendDescriptor(int fd, int descriptor);
// Reads one "D" byte carrying exactly one descriptor; EINVAL for anything else.
int ReceiveDescriptor(int fd, int& descriptor);

} // namespace BAS
