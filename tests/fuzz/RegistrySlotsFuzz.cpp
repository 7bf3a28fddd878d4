// The client registry as clients write it: requests, the caller's id, the file to open
// and whatever a client (or a stale or lying one) writes into the slots, served by the
// server a tick at a time.
#include "common/Folders.h"
#include "server/protocol/ServerData.h"
#include "server/protocol/SharedMemoryClient.h"
#include "server/registry/QuorvelServer.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    QuorvelServer server;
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
    return 0;
}
