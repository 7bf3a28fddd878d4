#include "SDK/include/GUID.h"

#include "platform/core/Uuid.h"

#include <algorithm>
#include <cstring>

namespace Quorvel {
namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 8-4-4-4-12 hexadecimal digits joined by hyphens, optionally between braces.
bool ParseBytes(const char* text, Platform::Uuid& bytes)
{
    std::size_t length = strnlen(text, GUID::kMaxParsedText + 1);
    if (length > GUID::kMaxParsedText)
        return false;
    if (length == 38) {
        if (text[0] != '{' || text[37] != '}')
            return false;
        ++text;
        length = 36;
    }
    if (length != 36)
        return false;
    static constexpr int kGroupDigits[] = {8, 4, 4, 4, 12};
    std::size_t pos = 0;
    std::size_t byte = 0;
    for (int group = 0; group < 5; ++group) {
        if (group > 0 && text[pos++] != '-')
            return false;
        for (int digit = 0; digit < kGroupDigits[group]; digit += 2) {
            const int high = HexValue(text[pos++]);
            const int low = HexValue(text[pos++]);
            if (high < 0 || low < 0)
                return false;
            bytes[byte++] = std::uint8_t(high * 16 + low);
        }
    }
    return true;
}

GUID FromBytes(const Platform::Uuid& bytes)
{
    GUID guid;
    std::memcpy(guid.words, bytes.data(), sizeof guid.words);
    return guid;
}

} // namespace

GUID::GUID(const char* text) : GUID()
{
    Parse(text, *this);
}

bool GUID::Parse(const char* text, GUID& out)
{
    Platform::Uuid bytes{};
    if (text == nullptr || !ParseBytes(text, bytes))
        return false;
    out = FromBytes(bytes);
    return true;
}

GUID GUID::Create()
{
    return FromBytes(Platform::NewUuid());
}

std::string GUID::ToString() const
{
    Platform::Uuid bytes;
    std::memcpy(bytes.data(), words, sizeof words);
    return "{" + Platform::UuidToString(bytes) + "}";
}

void GUID::ToString(char* buffer) const
{
    const std::string text = ToString();
    const std::size_t length = std::min(text.size(), kTextBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace Quorvel
