// What a DAW sends to the MIDI client program's virtual ports: the mixer System Exclusive
// protocol of the Logic and Reason peers, and HUI. The host's bytes arrive in packets of
// any size; each client reads them on its tick and answers on its own port.
#include "ClientTestSupport.h"
#include "HUIClient.h"
#include "SysexClient.h"
#include "SysexProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

void ReadBack(Quorvel::Client& client)
{
    char text[256];
    client.GetName(text);
    client.GetType(text);
    client.GetSaveName(text);
    for (int i = 0; i < client.GetNumParams(); ++i) {
        Quorvel::ParamInfo info;
        client.GetParamInfo(i, info);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One MIDI world for the run; the connections of this input's clients go with it.
    static MidiClientTests::MidiWorld world;
    MidiClientTests::RecordedConnector connector;
    FuzzedDataProvider input(data, size);
    SysexClient logic("Quorvel Logic Mixer", "Logic Mixer", SysexProtocol::UDIResponseLogicFX, true,
                      Quorvel::GUID("{4EE31675-9124-475D-B15B-DD429544061A}"), true);
    SysexClient reason("Quorvel Propellerhead", "Reason", SysexProtocol::UDIResponseReason, false,
                       Quorvel::GUID("{630408BB-F0F7-49E4-B5DD-42274F8E0B95}"), false);
    HUIClient hui;
    const std::string ports[] = {"Quorvel Logic Mixer", "Quorvel Propellerhead", HUIClient::kPortName};
    while (input.remaining_bytes() > 0) {
        const std::string& port = ports[input.ConsumeIntegralInRange<int>(0, 2)];
        const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 400);
        const std::vector<std::uint8_t> packet = input.ConsumeBytes<std::uint8_t>(length);
        if (packet.empty())
            break;
        world.Send(port, packet);
        if (input.ConsumeBool()) {
            logic.Update();
            reason.Update();
            hui.Update();
        }
    }
    logic.Update();
    reason.Update();
    hui.Update();
    ReadBack(logic);
    ReadBack(reason);
    ReadBack(hui);
    return 0;
}
