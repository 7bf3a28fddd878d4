#include "server/devices/QJSysex.h"

namespace {

constexpr std::uint8_t kQJFamily[] = {0x03, 0x03, 0x30, 0x00, 0x02, 0x00};

} // namespace

void AppendMakerHeader(MIDI::Sysex& message)
{
    message.Append(0xF0);
    for (std::uint8_t b : MAKER_ID)
        message.Append(b);
}

bool HasMakerHeader(const MIDI::Sysex& message)
{
    const auto& b = message.bytes;
    return b.size() > 3 && b[1] == MAKER_ID[0] && b[2] == MAKER_ID[1] && b[3] == MAKER_ID[2];
}

QJSysex::QJSysex(ISysexTransmitter& transmitter) : transmitter(transmitter)
{
    AppendMakerHeader(message);
    Append(kQJFamily, sizeof kQJFamily);
}

void QJSysex::Append(std::initializer_list<std::uint8_t> bytes)
{
    Append(bytes.begin(), bytes.size());
}

void QJSysex::Append(const std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        message.Append(data[i]);
}

void QJSysex::Send() const
{
    transmitter.SendSysex(message);
}

void SendQJOnlineMessage(ISysexTransmitter& transmitter, bool online)
{
    QJSysex message(transmitter);
    message.Append({0x01, std::uint8_t(online ? 0x01 : 0x00), 0xF7});
    message.Send();
}

MIDI::Sysex QJUpdateCommand(std::uint8_t unit)
{
    MIDI::Sysex message;
    AppendMakerHeader(message);
    for (const std::uint8_t b : {std::uint8_t(0x03), std::uint8_t(0x03), std::uint8_t(0x10), std::uint8_t(0x05),
                                 std::uint8_t(unit & 0x7F), std::uint8_t(0x00), std::uint8_t(0x04), std::uint8_t(0xF7)})
        message.Append(b);
    return message;
}

QJOnlineMessage::QJOnlineMessage(const MIDI::Sysex& message)
{
    const auto& b = message.bytes;
    valid = b.size() == 13 && HasMakerHeader(message) && b[8] == 0x02 && b[10] == 0x01;
    online = valid && b[11] == 0x01;
}
