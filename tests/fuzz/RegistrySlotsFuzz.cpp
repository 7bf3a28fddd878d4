// The client registry as clients write it: requests, the caller's id, the file to open
// and whatever a client (or a stale or lying one) writes into the slots, served by the
// server a tick at a time.
#include "common/Folders.h"
#include "platform/core/UserObjects.h"
#include "server/protocol/ServerData.h"
#include "server/protocol/SharedMemoryClient.h"
#include "server/registry/QuorvelServer.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <sys/mman.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A write into the block at an offset the input chooses. With a flag, the slot the write
// lands in names this process, as an honest client's slot does, so that the requests
// get past the process check and reach the proxies.
void Write(FuzzedDataProvider& input, ServerData& block)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(&block);
    const auto offset = input.ConsumeIntegralInRange<std::size_t>(0, sizeof(ServerData) - 1);
    const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::vector<std::uint8_t> data = input.ConsumeBytes<std::uint8_t>(length);
    if (data.empty())
        return;
    std::memcpy(bytes + offset, data.data(), std::min(data.size(), sizeof(ServerData) - offset));
    if (input.ConsumeBool() && offset >= offsetof(ServerData, clients)) {
        const std::size_t slot = (offset - offsetof(ServerData, clients)) / sizeof(ClientData);
        block.clients[slot].processId = getpid();
    }
}

void Serve(FuzzedDataProvider& input, QuorvelServer& server)
{
    using Block = Process::SharedMemoryClient<ServerData>;
    Block client(GetHostMemoryName(), kRegistryId, Block::Mode::ExistingOnly);
    ServerData& block = *client.Get();
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        if (input.ConsumeBool())
            Write(input, block);
        else
            server.ProcessClientEvents(5);
    }
    server.ProcessClientEvents(5);
    server.GetAllClientInfo();
}

// The server keeps its registry block mapped for the life of the process, by design; a
// program that makes a server for every input ends the mappings the servers left, or
// they would fill its memory.
void UnmapLeftRegistries()
{
    const std::string name = Platform::UserObjectPath(Process::SharedBlockName(GetHostMemoryName(), kRegistryId));
    std::ifstream maps("/proc/self/maps");
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> left;
    for (std::string line; std::getline(maps, line);) {
        // The server unlinked the name: its mappings show as deleted.
        static const std::string kDeleted = " (deleted)";
        if (line.size() > kDeleted.size() && line.compare(line.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            line.erase(line.size() - kDeleted.size());
        if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name) != 0)
            continue;
        std::uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &from, &to) == 2)
            left.emplace_back(from, to);
    }
    for (const auto& [from, to] : left)
        munmap(reinterpret_cast<void*>(from), to - from);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    {
        QuorvelServer server;
        Serve(input, server);
    }
    UnmapLeftRegistries();
    return 0;
}
