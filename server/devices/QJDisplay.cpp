#include "server/devices/QJDisplay.h"

#include <cstdint>
#include <cstring>

namespace QJDisplayRows {

bool Write(char* row, int width, const std::string& text, int column)
{
    if (column < -1 || column >= width)
        return false;
    const int start = column == -1 ? 0 : column;
    // The text as its characters up to a NUL, as the row is a C string.
    const std::size_t length = std::strlen(text.c_str());
    int end = start;
    for (std::size_t i = 0; i < length && end < width; ++i)
        row[end++] = text[i];
    for (int i = start; i < width; ++i) {
        const bool beyondText = column == -1 && i >= end;
        // The display shows neither control characters nor codes beyond ASCII.
        const auto code = static_cast<std::uint8_t>(row[i]);
        if (beyondText || code < 0x20 || code >= 0x80)
            row[i] = ' ';
    }
    return true;
}

void Fill(char* row, int width, char c)
{
    for (int i = 0; i < width; ++i)
        row[i] = c;
    row[width] = '\0';
}

bool Difference(const char* text, const char* sent, int width, int& first, int& last)
{
    first = 0;
    while (first < width && text[first] == sent[first])
        ++first;
    if (first == width)
        return false;
    last = width - 1;
    while (text[last] == sent[last])
        --last;
    return true;
}

namespace {

void AppendText(MIDI::Sysex& message, const char* data, unsigned long length)
{
    for (unsigned long i = 0; i < length; ++i)
        message.Append(static_cast<std::uint8_t>(data[i]));
    message.Append(0xF7);
}

} // namespace

void SendQJText(QJDisplayClient& client, const char* data, unsigned long length, int line, int column)
{
    QJSysex sysex(client);
    sysex.Append({0x02, 0x01, std::uint8_t(column), std::uint8_t(line), 0x04});
    AppendText(sysex.message, data, length);
    sysex.Send();
}

void SendMinimalText(QJDisplayClient& client, const char* data, unsigned long length, int line, int column)
{
    MIDI::Sysex message;
    message.Append(0xF0);
    message.Append(std::uint8_t(column));
    message.Append(std::uint8_t(line));
    AppendText(message, data, length);
    client.SendSysex(message);
}

std::string ClosedScreenText()
{
    return std::string(24, ' ') + QJ_CLOSED_TEXT + std::string(29, ' ');
}

} // namespace QJDisplayRows
