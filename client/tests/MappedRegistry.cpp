#include "MappedRegistry.h"

#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "server/protocol/SharedRecord.h"

namespace ClientTests {

namespace {

void* MapBlock(int id, std::size_t size)
{
    try {
        return Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), id), size, false);
    } catch (const MemoryError&) {
        return nullptr;
    }
}

} // namespace

ServerData* MapRegistry()
{
    return static_cast<ServerData*>(MapBlock(kRegistryId, sizeof(ServerData)));
}

MidiClientMem* MapMidiClientBlock()
{
    return static_cast<MidiClientMem*>(MapBlock(kMidiClientMemId, sizeof(MidiClientMem)));
}

int ClientCount(const ServerData* registry)
{
    int count = 0;
    for (const ClientData& slot : registry->clients)
        if (AtomicLoad(slot.id) >= 0)
            ++count;
    return count;
}

} // namespace ClientTests
