#include "MappedRegistry.h"

#include "common/Folders.h"
#include "midi/SharedMemory.h"

namespace ClientTests {

ServerData* MapRegistry()
{
    try {
        return static_cast<ServerData*>(Process::MapSharedBlock(
            Process::SharedBlockName(GetHostMemoryName(), kRegistryId), sizeof(ServerData), false));
    } catch (const MemoryError&) {
        return nullptr;
    }
}

} // namespace ClientTests
