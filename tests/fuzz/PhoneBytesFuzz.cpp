// The phone app's byte stream from a network peer, as the phone's device takes it: the
// network input assembles the bytes into events and System Exclusive messages in reads
// of any size (the shared assembler, here through the in-memory input), the device
// translates each event through its control table and each message through the naming
// message, whose name must come out one safe path component.
#include "server/devices/iPhone.h"
#include "testing/MidiTestPorts.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

void CheckName(const MIDI::Sysex& message)
{
    std::string name;
    if (!iPhoneQuorvelDevice::NameFromMessage(message, name))
        return;
    const bool unsafe = name.size() > iPhoneQuorvelDevice::MAX_NAME || name == "." || name == ".." ||
                        name.find('/') != std::string::npos ||
                        name.find_first_of(std::string("\x7F", 1)) != std::string::npos;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            __builtin_trap();
    if (unsafe)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto port = Testing::MidiTestInput::Create();
    const iPhoneControlTable table;
    std::uint64_t time = 0;
    while (input.remaining_bytes() > 0) {
        // A read of the socket: at most the input's read size.
        const auto length = input.ConsumeIntegralInRange<int>(1, 1024);
        port->Inject(input.ConsumeBytes<std::uint8_t>(length), time += 1000);
        while (port->Poll())
            table.Translate(port->Pop());
        while (port->PollSysex())
            CheckName(port->PopSysex());
    }
    return 0;
}
