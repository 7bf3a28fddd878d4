/*
 * Appends the mark to the real name, cutting the name first so that both fit the field.
 */
#include "common/WrapperName.h"

#include "midi/Utf8Text.h"

std::string WrappedDisplayName(const std::string& real, std::size_t fieldBytes)
{
    const std::string mark = kWrappedNameMark;
    if (real.empty() || fieldBytes <= mark.size() + 1)
        return real;
    // With 32 bytes, the terminator and the 10-byte mark leave 21 for the name.
    return CutUtf8(real, fieldBytes - 1 - mark.size()) + mark;
}
