#include "MessageSender.h"

#include "ModuleTable.h"
#include "server/protocol/MakerId.h"

#include <algorithm>

namespace QuorvelMixer {

namespace {

// The message buffer: written from its start, sent, and emptied again.
std::uint8_t g_Buffer[kMessageBufferSize];
std::size_t g_Position = 0;

void Put(std::uint8_t byte)
{
    if (g_Position < kMessageBufferSize)
        g_Buffer[g_Position++] = byte;
}

void PutText(const char* text)
{
    for (; *text != '\0'; ++text)
        Put(std::uint8_t(*text));
    Put(0x00);
}

void PutHeader()
{
    Put(0xF0);
    for (const std::uint8_t byte : MAKER_ID)
        Put(byte);
}

void Send()
{
    Host().send(g_Buffer, std::int32_t(g_Position));
    g_Position = 0;
}

} // namespace

void SendMessage(std::initializer_list<std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes)
        Put(byte);
    Send();
}

void SendConnectSysEx(bool online)
{
    PutHeader();
    Put(CMD_ONLINE);
    if (online) {
        Put(0x01);
        Put(0x01);
        PutText("Apple");
        PutText("Mixer");
        PutText("Logic Mixer");
    } else {
        Put(0x00);
    }
    Put(0xF7);
    Send();
}

void SendTextSysEx(std::uint8_t command, int a, int b, const char* text)
{
    if (text == nullptr)
        return;
    PutHeader();
    Put(command);
    Put(std::uint8_t(a));
    Put(std::uint8_t(b));
    const std::int32_t length = Host().textLength(text);
    const std::size_t room = kMessageBufferSize - kTextFraming;
    const std::size_t count = length > 0 ? std::min(std::size_t(length), room) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = std::uint8_t(text[i]);
        Put(byte < 0x80 ? byte : std::uint8_t('?'));
    }
    Put(0x00);
    Put(0xF7);
    Send();
}

} // namespace QuorvelMixer
