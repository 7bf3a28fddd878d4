#pragma once
// What the MIDI client program's unit tests share:
// - RecordingConnection: a connection that writes down every call a client makes;
// - RecordedConnector: routes every client's Connect and Disconnect to recording
//   connections for its lifetime;
// - MidiWorld: the in-memory MIDI service with the program's MIDI layer open on it, and
//   a host program on it that sends to the program's virtual destinations and hears its
//   virtual sources, message by message as hexadecimal ("B0 07 7F").
//
// Thread contract: the test's thread only.
#include "SDK/include/Client.h"
#include "SDK/ClientLib/DummyConnection.h"
#include "platform/midi/MemoryBackend.h"
#include "testing/MidiTestPorts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MidiClientTests {

using Bytes = std::vector<std::uint8_t>;

// The do-nothing connection, with every call that a client of this program makes
// written down.
class RecordingConnection : public DummyConnection {
public:
    explicit RecordingConnection(Quorvel::Client* client) : client(client) {}

    bool Initialize() override { return Log("initialize"); }
    void Update() override { Log("update"); }
    void SendEvent(int index, bool flag) override { Log("event " + std::to_string(index) + (flag ? " server" : "")); }
    void SendTransport(_Transport transport, float value) override;
    void ParamInfoChanged(int index) override { Log("info " + std::to_string(index)); }
    void SaveInstanceGUID(Quorvel::GUID id) override { Log("save " + id.ToString()); }
    void LoadInstanceGUID(Quorvel::GUID id) override { Log("load " + id.ToString()); }
    void InstanceNameChanged() override;
    void SetAutoFocus() override { Log("focus"); }
    std::uint64_t GetLastEventTime() const override { return lastEventTime; }
    void ReloadAllDefaultMappings() override { Log("reload"); }
    void ClientInfoChanged() override { Log("names"); }

    // The calls since the last Take, "update" left out; and forgets them.
    std::vector<std::string> Take();

    Quorvel::Client* client;
    std::vector<std::string> calls;
    std::uint64_t lastEventTime = 0;
    bool closed = false;

private:
    bool Log(const std::string& call)
    {
        calls.push_back(call);
        return true;
    }
};

class RecordedConnector {
public:
    RecordedConnector();
    ~RecordedConnector();

    // Every connection made so far, in order; given-back ones are marked closed.
    std::vector<std::unique_ptr<RecordingConnection>> made;
    int disconnects = 0;
    // The connection of a client that is still open; null when it has none.
    RecordingConnection* Of(const Quorvel::Client* client) const;
};

class MidiWorld {
public:
    MidiWorld();
    ~MidiWorld();

    // The host's view of the program's virtual endpoints by name; 0 when none.
    Platform::MidiObjectRef Source(const std::string& name) const;
    Platform::MidiObjectRef Destination(const std::string& name) const;
    // The host sends bytes to the program's virtual destination of that name.
    void Send(const std::string& name, const Bytes& bytes);
    // Every message heard from the program's virtual source of that name since the last
    // call, one per packet.
    std::vector<std::string> Heard(const std::string& name);
    // The same for a port of another program (a hardware destination).
    std::vector<std::string> HeardAt(Platform::MidiObjectRef endpoint);

    Platform::MemoryBackend backend;

private:
    std::unique_ptr<Platform::MidiSession> host;
    std::unique_ptr<Platform::MidiOutputPort> hostOut;
    std::vector<std::pair<Platform::MidiObjectRef, std::size_t>> seen;  // packets already heard
};

// "F0 7E 7F 06 01 F7" and the like.
using Testing::Hex;

// Checks a parameter's description and control hint.
void ExpectParamInfo(Quorvel::Client& client, int index, const char* name, int min, int max, int step, int hint);

} // namespace MidiClientTests
