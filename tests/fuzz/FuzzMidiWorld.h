#pragma once
// The MIDI client program's world for its fuzz programs: the in-memory MIDI service with
// the program's MIDI layer open on it, a host that sends to the program's virtual
// destinations, and do-nothing connections in place of the server. One per process.
#include "SDK/ClientLib/DummyConnection.h"
#include "platform/midi/MemoryBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Fuzz {

class MidiWorld {
public:
    static MidiWorld& Get();

    // The host sends one packet to the program's virtual destination of that name.
    void Send(const std::string& port, const std::vector<std::uint8_t>& packet);
    // Gives back the connections of clients that are gone.
    void ForgetConnections() { m_Connections.clear(); }

private:
    MidiWorld();
    Platform::MidiObjectRef Destination(const std::string& name) const;

    Platform::MemoryBackend m_Backend;
    std::unique_ptr<Platform::MidiSession> m_Host;
    std::unique_ptr<Platform::MidiOutputPort> m_HostOut;
    std::vector<std::unique_ptr<DummyConnection>> m_Connections;
};

} // namespace Fuzz
