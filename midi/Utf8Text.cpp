#include "midi/Utf8Text.h"

#include <algorithm>

namespace {

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// What a lead byte asks of its character: its length (0: not a lead byte) and the range
// of its second byte, which also refuses overlong forms, surrogates and values past
// U+10FFFF.
struct Lead {
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
};

Lead ReadLead(unsigned char byte)
{
    using Byte = unsigned char;
    if (byte < 0x80)
        return {1, 0, 0};
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, 0x80, 0xBF};
    if (byte >= 0xE0 && byte <= 0xEF)
        return {3, Byte(byte == 0xE0 ? 0xA0 : 0x80), Byte(byte == 0xED ? 0x9F : 0xBF)};
    if (byte >= 0xF0 && byte <= 0xF4)
        return {4, Byte(byte == 0xF0 ? 0x90 : 0x80), Byte(byte == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// How many bytes from at, up to the character's length and the text's end, belong to
// the character that starts there.
std::size_t FittingBytes(const std::string& text, std::size_t at, const Lead& lead)
{
    std::size_t i = 1;
    for (; i < lead.length && at + i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (i == 1 ? byte < lead.low || byte > lead.high : !IsContinuation(byte))
            break;
    }
    return i;
}

} // namespace

std::size_t Utf8CharacterLength(const std::string& text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    const Lead lead = ReadLead(static_cast<unsigned char>(text[at]));
    if (lead.length == 0)
        return 0;
    return FittingBytes(text, at, lead) == lead.length ? lead.length : 0;
}

std::string Utf8FromBytes(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t length = Utf8CharacterLength(bytes, i)) {
            text.append(bytes, i, length);
            i += length;
            continue;
        }
        const auto latin1 = static_cast<unsigned char>(bytes[i++]);
        text += char(0xC0 | (latin1 >> 6));
        text += char(0x80 | (latin1 & 0x3F));
    }
    return text;
}

std::string DropCutCharacter(const std::string& bytes)
{
    // A character is at most four bytes: the lead of a cut one lies within the last three.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const std::size_t at = bytes.size() - back;
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (IsContinuation(byte))
            continue;
        const Lead lead = ReadLead(byte);
        const bool cut = lead.length > back && FittingBytes(bytes, at, lead) == back;
        return cut ? bytes.substr(0, at) : bytes;
    }
    return bytes;
}

std::string CutUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t length = maxBytes;
    while (length > 0 && IsContinuation(static_cast<unsigned char>(text[length])))
        --length;
    return text.substr(0, length);
}

namespace {

// Where the character after the one at at begins.
std::size_t NextCharacter(const std::string& text, std::size_t at)
{
    return at + std::max<std::size_t>(1, Utf8CharacterLength(text, at));
}

} // namespace

std::size_t Utf8Length(const std::string& text)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); i = NextCharacter(text, i))
        ++characters;
    return characters;
}

std::string Utf8Prefix(const std::string& text, std::size_t n)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < n; ++characters)
        end = NextCharacter(text, end);
    return text.substr(0, end);
}

namespace {

// U+061C, U+200E-U+200F, U+202A-U+202E and U+2066-U+2069 in UTF-8.
bool IsBidiControl(const std::string& text, std::size_t at, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 2)
        return byte(0) == 0xD8 && byte(1) == 0x9C;
    if (length != 3 || byte(0) != 0xE2)
        return false;
    const unsigned char second = byte(1), third = byte(2);
    return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

} // namespace

std::string IsolatedName(const std::string& name)
{
    std::string isolated = "\u200E\u2068";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = std::max<std::size_t>(1, Utf8CharacterLength(name, at));
        if (!IsBidiControl(name, at, length))
            isolated.append(name, at, length);
        at += length;
    }
    return isolated + "\u2069";
}
