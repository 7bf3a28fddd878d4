#include "SDK/include/ParamInfo.h"

#include <cstring>

namespace Quorvel {

void ParamInfo::SetName(const char* text)
{
    const std::size_t length = text ? strnlen(text, kMaxNameLength) : 0;
    std::memcpy(name, text ? text : "", length);
    name[length] = '\0';
}

} // namespace Quorvel
