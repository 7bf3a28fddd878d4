#include "midi/coremidi/MidiInput.h"

#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "midi/coremidi/MIDIClientOSX.h"
#include "midi/coremidi/MIDIEndpoint.h"
#include "midi/coremidi/MidiVirtualPorts.h"

namespace MIDI {

MidiInput::MidiInput(int index)
{
    auto session = MIDIClientOSX::Session();
    if (session) {
        port = session->CreateInputPort("In", [this](const Platform::MidiPacketList& packets) { ReadProc(packets); });
        source = session->Source(index);
    }
    if (!port || !source || port->Connect(source) != Platform::MidiStatus::Ok) {
        port.reset();
        throw GeneralError(kBadDevice);
    }
}

MidiInput::MidiInput(const std::string& name) : isVirtual(true)
{
    auto session = MIDIClientOSX::Session();
    if (session)
        virtualDestination =
            session->CreateDestination(name, [this](const Platform::MidiPacketList& packets) { ReadProc(packets); });
    if (!virtualDestination)
        throw GeneralError("Cannot create virtual MIDI input");
    // The destination is this input's endpoint: its handles and online state are its own.
    source = virtualDestination->Endpoint();
    AssignEndpointID(*session, source, name, true);
}

MidiInput::~MidiInput()
{
    // The port first: no read procedure runs once it is gone.
    port.reset();
    virtualDestination.reset();
}

void MidiInput::ReadProc(const Platform::MidiPacketList& packets)
{
    for (const Platform::MidiPacket& packet : packets)
        Push(packet);
}

void MidiInput::Push(const Platform::MidiPacket& packet)
{
    const std::uint64_t time = packet.time ? packet.time : GetTimestamp();
    ProcessPacket(packet.data.data(), int(packet.data.size()), time);
}

int MidiInput::GetPortHandle() const
{
    return Endpoint::PortHandle(source);
}

int MidiInput::GetDeviceHandle() const
{
    return Endpoint::DeviceHandle(source);
}

bool MidiInput::IsOpen() const
{
    return Endpoint::IsOnline(source);
}

} // namespace MIDI
