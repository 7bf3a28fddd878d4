// Resource files of Audio Unit bundles, which the plug-in managers open to read each
// component's description and name.
#include "platform/core/ResourceFile.h"
#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteInput("Unit.rsrc", data, size);
    const auto file = Platform::ResourceFile::Open(path);
    if (!file)
        return 0;
    for (const std::uint32_t type : {0x74686E67u /* thng */, 0x53545220u /* STR  */, 0u}) {
        const int count = file->Count(type);
        for (int index = 0; index <= count + 1 && index < 64; ++index)
            file->Get(type, index);
    }
    return 0;
}
