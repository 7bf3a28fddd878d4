#pragma once
// Fresh 16-byte identifiers (libuuid).
#include <array>
#include <cstdint>
#include <string>

namespace Platform {

using Uuid = std::array<std::uint8_t, 16>;

// A new random identifier. Any thread.
Uuid NewUuid();
// Upper-case hexadecimal in 8-4-4-4-12 groups, without braces.
std::string UuidToString(const Uuid& uuid);

} // namespace Platform
