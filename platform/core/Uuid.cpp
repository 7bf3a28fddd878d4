#include "platform/core/Uuid.h"

#include <uuid/uuid.h>

#include <cstring>

namespace Platform {

Uuid NewUuid()
{
    uuid_t raw;
    uuid_generate_random(raw);
    Uuid out;
    std::memcpy(out.data(), raw, out.size());
    return out;
}

std::string UuidToString(const Uuid& uuid)
{
    char text[37];
    uuid_unparse_upper(uuid.data(), text);
    return text;
}

} // namespace Platform
