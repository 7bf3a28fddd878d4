#include "server/devices/kestrum/VekDisplay.h"

#include <cstdint>

namespace {

constexpr std::uint8_t kKeyboard = 0x67;
constexpr std::uint8_t kDisplayText = 0x05;
constexpr std::uint8_t kTopRow = 0x00;

} // namespace

namespace VekDisplayText {

void Send(QJDisplayClient& client, int display, const char* data, unsigned long length, int column)
{
    MIDI::Sysex message;
    AppendMakerHeader(message);
    for (const std::uint8_t b : {kKeyboard, kDisplayText, std::uint8_t(display), std::uint8_t(column), kTopRow})
        message.Append(b);
    // SetText keeps every character below 0x80, so no byte ends the message early.
    for (unsigned long i = 0; i < length; ++i)
        message.Append(static_cast<std::uint8_t>(data[i]));
    message.Append(0xF7);
    client.SendSysex(message);
}

} // namespace VekDisplayText
