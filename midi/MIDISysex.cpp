#include "midi/MIDISysex.h"

#include <cstdio>

namespace MIDI {

Sysex::Sysex(const std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (Append(data[i]))
            break;
}

void Sysex::Abandon()
{
    bytes.clear();
    assembling = false;
}

bool Sysex::Append(std::uint8_t byte)
{
    if (!assembling) {
        if (byte == 0xF0) {
            bytes.assign(1, 0xF0);
            assembling = true;
        }
        return false;
    }
    if (byte == 0xF0) {
        // A message that never ended must not swallow the next one: it starts anew.
        bytes.assign(1, 0xF0);
        return false;
    }
    if ((byte & 0x80) && byte != 0xF7) {
        std::printf("writing invalid sysex: 0x%2.2x\n", byte);
        return false;
    }
    // A message without its F7 would otherwise grow for as long as the sender likes.
    if (byte != 0xF7 && bytes.size() + 2 > kMaxBytes) {
        std::printf("sysex longer than %zu bytes dropped\n", kMaxBytes);
        bytes.clear();
        assembling = false;
        return false;
    }
    bytes.push_back(byte);
    if (byte == 0xF7)
        assembling = false;
    return !assembling;
}

} // namespace MIDI
