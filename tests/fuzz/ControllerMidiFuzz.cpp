// The bytes a controller sends: the input side of every MIDI transport assembles them into
// events and System Exclusive messages, in packets of any size.
#include "midi/MIDIInput.h"
#include "midi/RefCounted.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace {

class FuzzInput : public MIDI::Input {
public:
    int GetPortHandle() const override { return 1; }
    int GetDeviceHandle() const override { return 1; }
    bool IsOpen() const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto port = RefPtr<FuzzInput>::Adopt(new FuzzInput);
    std::uint64_t time = 0;
    while (input.remaining_bytes() > 0) {
        const auto length = input.ConsumeIntegralInRange<int>(1, 600);
        const std::vector<std::uint8_t> packet = input.ConsumeBytes<std::uint8_t>(length);
        port->ProcessPacket(packet.data(), static_cast<int>(packet.size()), time += 1000);
        // The server thread drains the queues on its tick.
        while (port->Poll())
            port->Pop();
        while (port->PollSysex())
            port->PopSysex();
    }
    return 0;
}
