#pragma once
// An output to one system MIDI destination, through a port of its own named "Out".
// At most one System Exclusive message is in flight: a second write waits up to 1000 ms
// for the first to go out.
//
// Thread contract: Write of events, Flush and destruction belong to the owning device's
// thread (the server thread); Write of a System Exclusive message may come from any
// thread. The completion of a message in flight runs on the MIDI service's thread and
// only gives the System Exclusive lock back.
#include "midi/MIDIOutput.h"
#include "platform/midi/MidiSession.h"

#include <memory>
#include <string>

namespace MIDI {

class MidiOutput : public Output {
public:
    static constexpr const char* kBadDevice = "Bad MIDI Output device";
    static constexpr int kSysexWaitMs = 1000;
    static constexpr int kCloseWaitMs = 2000;

    // Destination i of the process's client; throws GeneralError kBadDevice when the port
    // cannot be made or there is no such destination.
    explicit MidiOutput(int destination);
    // A virtual source of the process's client named name, which other programs list as
    // a MIDI input, with the unique id of AssignEndpointID; throws GeneralError
    // "cannot create virtual output" when the service refuses it.
    explicit MidiOutput(const std::string& name);
    ~MidiOutput() override;

    // Sends at once (Flush); always true.
    bool Write(const Event& event) override;
    // False when the message is longer than 4352 bytes, when the previous one is still in
    // flight after 1000 ms, or when the service refuses it.
    bool Write(const Sysex& sysex) override;
    int GetPortHandle() const override;
    int GetDeviceHandle() const override;
    bool IsOpen() const override;
    void Flush() override;

private:
    struct SysexFlight;

    std::unique_ptr<Platform::MidiOutputPort> port;
    Platform::MidiObjectRef destination = 0;
    Platform::MidiPacketList packetList;  // the packet a write left pending
    // The message in flight with its lock, shared with the completion so that both
    // outlive an output destroyed while the message is still going out.
    std::shared_ptr<SysexFlight> sysexFlight;
    bool isVirtual = false;  // a virtual source of the MIDI client program
    std::unique_ptr<Platform::MidiVirtualSource> virtualSource;
};

} // namespace MIDI
