#include "server/devices/tests/DiscoveryTestSupport.h"

#include "midi/MIDI.h"
#include "server/devices/MidiDeviceClass.h"

#include <gtest/gtest.h>

namespace DiscoveryTest {

Bytes IdentityRequest()
{
    return Bytes(std::begin(MidiDeviceClass::IDENTITY_REQUEST), std::end(MidiDeviceClass::IDENTITY_REQUEST));
}

Bytes IdentityReply(const std::string& version, std::uint8_t variant)
{
    Bytes reply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x61, 0x51, 0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0, variant, 0xF7};
    for (std::size_t i = 0; i < 4 && i < version.size(); ++i)
        reply[12 + i] = std::uint8_t(version[i]);
    return reply;
}

Units::Units()
{
    EXPECT_TRUE(MIDI::Open("QuorvelServer", this));
}

Units::~Units()
{
    MIDI::Close(this);
}

MidiObjectRef Units::Add(const std::string& name, const std::string& model, const std::vector<std::string>& names,
                         std::int32_t uniqueId)
{
    const std::int32_t id = uniqueId ? uniqueId : nextId++;
    const MidiObjectRef unit = world.AddDevice(name, model, id);
    unitIds.push_back({unit, id});
    for (const std::string& port : names) {
        const std::int32_t sourceId = nextId++, destinationId = nextId++;
        ports.push_back({unit, port, world.AddSource(unit, port, sourceId), world.AddDestination(unit, port, destinationId),
                         sourceId, destinationId});
    }
    return unit;
}

MidiObjectRef Units::AddSource(MidiObjectRef unit, const std::string& port)
{
    const std::int32_t sourceId = nextId++;
    ports.push_back({unit, port, world.AddSource(unit, port, sourceId), 0, sourceId, 0});
    return ports.back().source;
}

const Units::Port* Units::Find(MidiObjectRef unit, const std::string& name) const
{
    for (const Port& port : ports)
        if (port.unit == unit && port.name == name)
            return &port;
    ADD_FAILURE() << "no port " << name;
    return nullptr;
}

void Units::Answer(MidiObjectRef unit, const std::string& requestPort, const std::string& replyPort, Bytes request,
                   std::vector<Bytes> replies)
{
    const Port* in = Find(unit, requestPort);
    const Port* out = Find(unit, replyPort);
    if (in && out)
        responders.push_back({in->destination, out->source, std::move(request), std::move(replies)});
}

void Units::AnswerIdentity(MidiObjectRef unit, const std::string& port, const std::string& version,
                           std::uint8_t variant)
{
    Answer(unit, port, port, IdentityRequest(), {IdentityReply(version, variant)});
}

Bytes Units::Sent(MidiObjectRef unit, const std::string& port) const
{
    const Port* found = Find(unit, port);
    return found ? world.CapturedBytes(found->destination) : Bytes{};
}

int Units::Requests(MidiObjectRef unit, const std::string& port, const Bytes& request) const
{
    const Port* found = Find(unit, port);
    int count = 0;
    if (found)
        for (const Platform::MidiPacket& packet : world.Captured(found->destination))
            count += packet.data == request;
    return count;
}

int Units::DeviceHandle(MidiObjectRef unit) const
{
    for (const auto& [ref, id] : unitIds)
        if (ref == unit)
            return id;
    return 0;
}

int Units::SourceHandle(MidiObjectRef unit, const std::string& port) const
{
    const Port* found = Find(unit, port);
    return found ? found->sourceId : 0;
}

int Units::DestinationHandle(MidiObjectRef unit, const std::string& port) const
{
    const Port* found = Find(unit, port);
    return found ? found->destinationId : 0;
}

void Units::Respond()
{
    for (Responder& responder : responders) {
        const Platform::MidiPacketList packets = world.Captured(responder.destination);
        for (; responder.seen < packets.size(); ++responder.seen) {
            if (packets[responder.seen].data != responder.request || responder.replies.empty())
                continue;
            const std::size_t next = std::min(responder.answered++, responder.replies.size() - 1);
            world.Inject(responder.source, responder.replies[next]);
        }
    }
}

void Units::AnsweringClock::SleepMs(int ms)
{
    FakeClock::SleepMs(ms);
    units.Respond();
}

} // namespace DiscoveryTest
