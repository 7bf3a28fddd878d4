/*
 * Reads and writes text fields of fixed size without running past their bounds.
 */
#include "server/protocol/SharedRecord.h"

#include <algorithm>
#include <cstring>

std::string ReadSharedText(const char* field, std::size_t maxChars)
{
    return std::string(field, strnlen(field, maxChars));
}

void WriteSharedText(char* field, std::size_t size, std::string_view text)
{
    if (size == 0)
        return;
    // One byte is kept for the terminator: size 33 takes 32 characters.
    const std::size_t length = std::min(text.size(), size - 1);
    if (length > 0)
        std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}
