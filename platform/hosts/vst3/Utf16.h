#pragma once
// The format's UTF-16 texts beside this system's ASCII ones.
//
// Thread contract: any thread.
#include <cstddef>
#include <cstring>
#include <string>

namespace Steinberg {

// Copies a terminated UTF-16 text into size bytes, terminated, at most size-1
// characters; a character outside ASCII becomes '?'.
void Utf16ToAscii(const char16_t* text, char* buffer, int size);
// Copies ASCII (or UTF-8 bytes, each taken as one character) into size UTF-16 units,
// terminated.
void AsciiToUtf16(const char* text, char16_t* buffer, int size);
std::string Utf16ToAscii(const char16_t* text, int size);

// Copies text into a fixed field, cut to fit and terminated.
template <std::size_t N>
void CopyField(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

} // namespace Steinberg
