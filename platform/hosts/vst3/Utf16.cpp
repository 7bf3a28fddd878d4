#include "platform/hosts/vst3/Utf16.h"

namespace Steinberg {

void Utf16ToAscii(const char16_t* text, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    int i = 0;
    for (; text != nullptr && i < size - 1 && text[i] != 0; ++i)
        buffer[i] = text[i] < 128 ? char(text[i]) : '?';
    buffer[i] = 0;
}

void AsciiToUtf16(const char* text, char16_t* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    int i = 0;
    for (; text != nullptr && i < size - 1 && text[i] != 0; ++i)
        buffer[i] = char16_t(static_cast<unsigned char>(text[i]));
    buffer[i] = 0;
}

std::string Utf16ToAscii(const char16_t* text, int size)
{
    std::string result(std::size_t(size > 0 ? size : 1), '\0');
    Utf16ToAscii(text, result.data(), int(result.size()));
    result.resize(result.find('\0'));
    return result;
}

} // namespace Steinberg
