// The frames a client (or the server, for the client library) writes on its socket: the
// bytes arrive in pieces of any size and every typed reader takes its records.
#include "server/protocol/HeteroQueueParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

namespace {

template <class... Records>
void DrainAll(HeteroQueueParser& parser)
{
    (
        [&parser] {
            Records record;
            while (parser.Read(record)) {
            }
        }(),
        ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    HeteroQueueParser parser;
    // Some types unexpected, as a reader that has not asked for them yet.
    const auto expected = input.ConsumeIntegral<std::uint8_t>();
    for (std::uint8_t type = 0; type < 8; ++type)
        if (expected & (1u << type))
            parser.Expect(type);
    while (input.remaining_bytes() > 0) {
        const auto piece = input.ConsumeIntegralInRange<std::size_t>(1, 300);
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(piece);
        parser.ParseData(static_cast<int>(bytes.size()), bytes.data());
        if (input.ConsumeBool())
            DrainAll<ParamRequest, ParamEvent, UIEvent, TransportEvent, ParamInfoRequest, ParamInfoEvent, ParamHint>(
                parser);
    }
    DrainAll<ParamRequest, ParamEvent, UIEvent, TransportEvent, ParamInfoRequest, ParamInfoEvent, ParamHint>(parser);
    return 0;
}
