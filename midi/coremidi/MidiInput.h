#pragma once
// An input from one system MIDI source, through a port of its own named "In".
//
// Thread contract: construction, destruction and the reading side (Poll, Pop, ...)
// belong to the server thread. ReadProc runs on the MIDI service's read thread and only
// parses into the queues; destruction waits for a ReadProc in progress.
#include "midi/MIDIInput.h"
#include "platform/midi/MidiSession.h"

#include <memory>
#include <string>

namespace MIDI {

class MidiInput : public Input {
public:
    static constexpr const char* kBadDevice = "Bad MIDI input device";

    // Source i of the process's client; throws GeneralError kBadDevice when the port
    // cannot be made, there is no such source or it cannot be connected.
    explicit MidiInput(int source);
    // A virtual destination of the process's client named name, which other programs
    // list as a MIDI output, with the unique id of AssignEndpointID; what they send is
    // parsed into this input's queues. Throws GeneralError "Cannot create virtual MIDI
    // input" when the service refuses it.
    explicit MidiInput(const std::string& name);
    ~MidiInput() override;

    int GetPortHandle() const override;
    int GetDeviceHandle() const override;
    bool IsOpen() const override;

    // The read procedure: every packet in order through Push.
    void ReadProc(const Platform::MidiPacketList& packets);

private:
    // A packet time of 0 is now.
    void Push(const Platform::MidiPacket& packet);

    std::unique_ptr<Platform::MidiInputPort> port;
    Platform::MidiObjectRef source = 0;
    bool isVirtual = false;  // a virtual destination of the MIDI client program
    std::unique_ptr<Platform::MidiVirtualEndpoint> virtualDestination;
};

} // namespace MIDI
