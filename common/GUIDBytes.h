#pragma once
// An instance GUID as the wrappers keep it in a host's saved data: its four words, each
// as four little-endian bytes (16 bytes in all).
//
// Thread contract: plain functions; any thread.
#include "SDK/include/GUID.h"

#include <cstdint>

inline void PutGUIDBytes(std::uint8_t* at, const Quorvel::GUID& id)
{
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            at[4 * w + i] = std::uint8_t(id.words[w] >> (8 * i));
}

inline Quorvel::GUID GetGUIDBytes(const std::uint8_t* at)
{
    Quorvel::GUID id;
    for (int w = 0; w < 4; ++w)
        id.words[w] = std::uint32_t(at[4 * w]) | std::uint32_t(at[4 * w + 1]) << 8 |
                      std::uint32_t(at[4 * w + 2]) << 16 | std::uint32_t(at[4 * w + 3]) << 24;
    return id;
}
