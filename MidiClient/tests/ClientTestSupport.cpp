#include "ClientTestSupport.h"

#include "BaseClient.h"
#include "midi/MIDI.h"
#include "midi/NullDeviceList.h"

#include <algorithm>
#include <cstdio>

namespace MidiClientTests {

void RecordingConnection::SendTransport(_Transport transport, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "transport %d %g", int(transport), double(value));
    Log(text);
}

void RecordingConnection::InstanceNameChanged()
{
    char name[256] = {};
    client->GetInstanceName(name);
    Log(std::string("instance ") + name);
}

std::vector<std::string> RecordingConnection::Take()
{
    std::vector<std::string> result;
    for (const std::string& call : calls)
        if (call != "update")
            result.push_back(call);
    calls.clear();
    return result;
}

RecordedConnector::RecordedConnector()
{
    MidiClientConnector::SetForTesting(
        [this](Quorvel::Client* client) -> Quorvel::Connection* {
            made.push_back(std::make_unique<RecordingConnection>(client));
            return made.back().get();
        },
        [this](Quorvel::Connection* connection) {
            ++disconnects;
            for (auto& c : made)
                if (c.get() == connection)
                    c->closed = true;
        });
}

RecordedConnector::~RecordedConnector()
{
    MidiClientConnector::SetForTesting({}, {});
}

RecordingConnection* RecordedConnector::Of(const Quorvel::Client* client) const
{
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if ((*it)->client == client && !(*it)->closed)
            return it->get();
    return nullptr;
}

MidiWorld::MidiWorld()
{
    MIDI::Open("MidiQuorvelClient", nullptr);
    NullDeviceList::Open("");
    host = backend.CreateSession("Host", [] {});
    hostOut = host->CreateOutputPort("Out");
}

MidiWorld::~MidiWorld()
{
    hostOut.reset();
    host.reset();
    HaldmereDeviceList::Close();
    MIDI::Close(nullptr);
}

namespace {

Platform::MidiObjectRef Find(Platform::MidiSession& session, bool source, const std::string& name)
{
    const int count = source ? session.NumberOfSources() : session.NumberOfDestinations();
    for (int i = 0; i < count; ++i) {
        const Platform::MidiObjectRef ref = source ? session.Source(i) : session.Destination(i);
        std::string found;
        if (session.GetString(ref, Platform::MidiProperty::Name, found) == Platform::MidiStatus::Ok && found == name)
            return ref;
    }
    return 0;
}

} // namespace

Platform::MidiObjectRef MidiWorld::Source(const std::string& name) const
{
    return Find(*host, true, name);
}

Platform::MidiObjectRef MidiWorld::Destination(const std::string& name) const
{
    return Find(*host, false, name);
}

void MidiWorld::Send(const std::string& name, const Bytes& bytes)
{
    hostOut->Send(Destination(name), {Platform::MidiPacket{0, bytes}});
}

std::vector<std::string> MidiWorld::Heard(const std::string& name)
{
    return HeardAt(Source(name));
}

std::vector<std::string> MidiWorld::HeardAt(Platform::MidiObjectRef endpoint)
{
    const Platform::MidiPacketList packets = backend.Captured(endpoint);
    auto at = std::find_if(seen.begin(), seen.end(), [endpoint](const auto& s) { return s.first == endpoint; });
    if (at == seen.end()) {
        seen.emplace_back(endpoint, 0);
        at = seen.end() - 1;
    }
    std::vector<std::string> messages;
    for (std::size_t i = at->second; i < packets.size(); ++i)
        messages.push_back(Hex(packets[i].data));
    at->second = packets.size();
    return messages;
}

} // namespace MidiClientTests
