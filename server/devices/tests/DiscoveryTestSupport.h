#pragma once
// Controllers on the in-memory MIDI service, for the discovery tests: units (devices of
// the service) with a source and a destination per port name, which answer the requests
// a device class sends them (the identity request, the keyboard's version query) with
// scripted replies. A unit answers while the class sleeps between its tries, as the
// hardware would during the 50 ms wait: the test clock's sleeps pass at once and let the
// units answer.
//
// Thread contract: one test thread.
#include "midi/MidiDeviceChange.h"
#include "platform/midi/MemoryBackend.h"
#include "testing/FakeClock.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DiscoveryTest {

using Bytes = std::vector<std::uint8_t>;
using Platform::MidiObjectRef;

// F0 7E 7F 06 01 F7.
Bytes IdentityRequest();
// An identity reply of 18 bytes: the version text (up to four characters) at bytes 12 to
// 15, the variant at byte 16.
Bytes IdentityReply(const std::string& version, std::uint8_t variant);

class Units : public MIDI::IDeviceChangeNotify {
public:
    // Opens the MIDI layer on the in-memory service and installs the answering clock.
    Units();
    ~Units() override;
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    void OnDeviceChangeMessage() override { ++changes; }

    // A unit named name (its alias) whose model is model (its type name), with a source
    // and a destination for each port name; a unique id of 0 picks a fresh one.
    MidiObjectRef Add(const std::string& name, const std::string& model, const std::vector<std::string>& ports,
                      std::int32_t uniqueId = 0);
    // Another input of the unit alone (a source without the destination).
    MidiObjectRef AddSource(MidiObjectRef unit, const std::string& port);
    void Remove(MidiObjectRef unit) { world.Remove(unit); }

    // Whenever request arrives at the unit's destination requestPort, the next of replies
    // goes out on its source replyPort (the last one repeats). No replies: silent.
    void Answer(MidiObjectRef unit, const std::string& requestPort, const std::string& replyPort, Bytes request,
                std::vector<Bytes> replies);
    // The identity request on port, answered on the same port.
    void AnswerIdentity(MidiObjectRef unit, const std::string& port, const std::string& version,
                        std::uint8_t variant);

    // Everything sent to the unit's destination port so far.
    Bytes Sent(MidiObjectRef unit, const std::string& port) const;
    // How many times request reached the unit's destination port.
    int Requests(MidiObjectRef unit, const std::string& port, const Bytes& request) const;
    // The unit's endpoint handles (unique ids), as the port objects report them.
    int DeviceHandle(MidiObjectRef unit) const;
    int SourceHandle(MidiObjectRef unit, const std::string& port) const;
    int DestinationHandle(MidiObjectRef unit, const std::string& port) const;

    Platform::MemoryBackend world;
    int changes = 0;

private:
    struct Port {
        MidiObjectRef unit;
        std::string name;
        MidiObjectRef source = 0;
        MidiObjectRef destination = 0;
        std::int32_t sourceId = 0;
        std::int32_t destinationId = 0;
    };
    struct Responder {
        MidiObjectRef destination;
        MidiObjectRef source;
        Bytes request;
        std::vector<Bytes> replies;
        std::size_t seen = 0;     // packets of the destination already looked at
        std::size_t answered = 0;
    };
    class AnsweringClock : public Testing::FakeClock {
    public:
        explicit AnsweringClock(Units& units) : units(units) {}
        void SleepMs(int ms) override;

    private:
        Units& units;
    };

    const Port* Find(MidiObjectRef unit, const std::string& port) const;
    void Respond();

    std::vector<Port> ports;
    std::vector<std::pair<MidiObjectRef, std::int32_t>> unitIds;
    std::vector<Responder> responders;
    std::int32_t nextId = 0x200000;
    AnsweringClock clock{*this};
};

} // namespace DiscoveryTest
