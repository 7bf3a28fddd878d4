#pragma once
// One complete MIDI message other than System Exclusive, and the lengths of messages.
#include <cstdint>

namespace MIDI {

// A plain value. Data fields that the message does not carry are 0 and have no meaning.
struct Event {
    std::uint32_t status = 0;  // one byte; the channel in the low nibble for channel messages
    std::int32_t data1 = 0;
    std::int32_t data2 = 0;
    std::uint64_t time = 0;    // host time in nanoseconds (GetTimestamp)

    bool operator==(const Event&) const = default;
};

// Bytes of the message that a status byte begins, the status included; 0 for a status
// without a defined length (F4, F5, F7, F9, FD) and for data bytes.
constexpr int MessageLength(std::uint32_t status)
{
    constexpr std::uint8_t kChannel[7] = {3, 3, 3, 3, 2, 2, 3};  // 8x to Ex
    constexpr std::uint8_t kSystem[16] = {3, 2, 3, 2, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1};  // F0 to FF
    if (status < 0x80 || status > 0xFF)
        return 0;
    if (status < 0xF0)
        return kChannel[(status >> 4) - 8];
    return kSystem[status - 0xF0];
}

} // namespace MIDI
