#pragma once
// The maker's three-byte System Exclusive manufacturer identifier, the same in every
// model's messages and in the mixer protocol of the MIDI client program.
#include <cstdint>

inline constexpr std::uint8_t MAKER_ID[3] = {0x00, 0x61, 0x51};
