// The bytes a controller sends: the input side of every MIDI transport assembles them into
// events and System Exclusive messages, in packets of any size.
#include "testing/MidiTestPorts.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto port = Testing::MidiTestInput::Create();
    std::uint64_t time = 0;
    while (input.remaining_bytes() > 0) {
        const auto length = input.ConsumeIntegralInRange<int>(1, 600);
        port->Inject(input.ConsumeBytes<std::uint8_t>(length), time += 1000);
        // The server thread drains the queues on its tick.
        while (port->Poll())
            port->Pop();
        while (port->PollSysex())
            port->PopSysex();
    }
    return 0;
}
