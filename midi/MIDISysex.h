#pragma once
// One System Exclusive message, from F0 to F7, assembled byte by byte.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace MIDI {

struct Sysex {
    // The largest message, F0 and F7 included. Assembly drops a message that would be longer.
    static constexpr std::size_t kMaxBytes = 4352;

    std::vector<std::uint8_t> bytes;  // F0 to F7 once complete
    bool assembling = false;          // an F0 was taken and no F7 yet

    Sysex() = default;
    // Appends the bytes until a message is complete (a fixed message from F0 to F7).
    Sysex(const std::uint8_t* data, std::size_t length);
    template <std::size_t N>
    explicit Sysex(const std::uint8_t (&data)[N]) : Sysex(data, N)
    {
    }

    // True exactly when this byte completed a message. An F0 inside a message drops what
    // was assembled and starts a new message.
    bool Append(std::uint8_t byte);
    // Drops an unfinished message (a status byte other than real time came instead of its F7).
    void Abandon();

    bool operator==(const Sysex&) const = default;
};

} // namespace MIDI
