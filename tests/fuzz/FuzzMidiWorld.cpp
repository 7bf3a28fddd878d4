/*
 * Sets up one in-memory MIDI service per process and carries packets from a host session to
 * virtual destinations found by name. The constructor opens the MIDI layer first, then the host's
 * session and port, then installs the connector. Send looks its destination up again for each
 * packet, so ports may come and go in between.
 */
#include "FuzzMidiWorld.h"

#include "BaseClient.h"
#include "midi/MIDI.h"
#include "midi/NullDeviceList.h"

namespace Fuzz {

MidiWorld& MidiWorld::Get()
{
    static MidiWorld s_World;
    return s_World;
}

MidiWorld::MidiWorld()
{
    MIDI::Open("MidiQuorvelClient", nullptr);
    NullDeviceList::Open("");
    m_Host = m_Backend.CreateSession("Host", [] {});
    m_HostOut = m_Host->CreateOutputPort("Out");
    // m_Connections owns what the connector hands out, so the release callback does nothing; the
    // pointers die in ForgetConnections.
    MidiClientConnector::SetForTesting(
        [this](Quorvel::Client*) -> Quorvel::Connection* {
            m_Connections.push_back(std::make_unique<DummyConnection>());
            return m_Connections.back().get();
        },
        [](Quorvel::Connection*) {});
}

void MidiWorld::Send(const std::string& port, const std::vector<std::uint8_t>& packet)
{
    m_HostOut->Send(Destination(port), {Platform::MidiPacket{0, packet}});
}

Platform::MidiObjectRef MidiWorld::Destination(const std::string& name) const
{
    for (int i = 0; i < m_Host->NumberOfDestinations(); ++i) {
        std::string found;
        const Platform::MidiObjectRef ref = m_Host->Destination(i);
        if (m_Host->GetString(ref, Platform::MidiProperty::Name, found) == Platform::MidiStatus::Ok && found == name)
            return ref;
    }
    return 0;
}

} // namespace Fuzz
