#pragma once
// The process's client of the MIDI service. A session lists the sources and
// destinations of other programs with the devices that carry them, opens ports that
// send to and read from them, and publishes virtual sources and destinations of its own.
// Endpoints and devices are named by references that stay valid while the object
// exists; asking about an object that is gone answers ObjectNotFound.
//
// Thread contract: every operation may be called from any thread.
// - The set-up notification runs on the run loop of the thread that created the
//   session, after the lists have changed; until then the lists hold still, so indices
//   read between two notifications name the same endpoints.
// - Read procedures and System Exclusive completions run on the back end's own
//   thread (the in-memory back end: on the thread that injects or completes), read
//   procedures also on a thread that calls DeliverArrivedInput; never two at once. They
//   may send, but must not dispose ports.
// - Disposing an input port or a virtual destination waits for a read procedure that is
//   running; none is called after. Disposing the session makes its ports fail.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

using MidiObjectRef = std::uint32_t;  // an endpoint or a device; 0 is none

enum class MidiStatus { Ok, ObjectNotFound, Failed };

// Name (text): endpoints and devices. Model (text): devices that report one.
// UniqueID (integer): endpoints and devices. Offline (integer, 0 or 1): devices.
enum class MidiProperty { Name, Model, UniqueID, Offline };

struct MidiPacket {
    std::uint64_t time = 0;  // host time in nanoseconds (Platform::HostTimeNanos); 0 is now
    std::vector<std::uint8_t> data;
    bool operator==(const MidiPacket&) const = default;
};
using MidiPacketList = std::vector<MidiPacket>;

using MidiReadProc = std::function<void(const MidiPacketList&)>;
using MidiCompletion = std::function<void()>;

class MidiOutputPort {
public:
    virtual ~MidiOutputPort() = default;
    // Queues the packets for the destination, each to go out at its time. Failed when
    // they cannot be queued (they are dropped).
    virtual MidiStatus Send(MidiObjectRef destination, const MidiPacketList& packets) = 0;
    // One System Exclusive message. Ok: accepted, and onComplete then runs exactly once,
    // on a back-end thread, when the last byte has gone or the message can no longer go
    // (its session was disposed); data must stay readable until then. Any other result:
    // refused, and onComplete never runs.
    virtual MidiStatus SendSysex(MidiObjectRef destination, const std::uint8_t* data, std::size_t length,
                                 MidiCompletion onComplete) = 0;
};

class MidiInputPort {
public:
    virtual ~MidiInputPort() = default;
    // The port's read procedure hears the source from now on.
    virtual MidiStatus Connect(MidiObjectRef source) = 0;
};

// A virtual endpoint published by this session; destroying it removes it.
class MidiVirtualEndpoint {
public:
    virtual ~MidiVirtualEndpoint() = default;
    virtual MidiObjectRef Endpoint() const = 0;
};

class MidiVirtualSource : public MidiVirtualEndpoint {
public:
    // Hands the packets to everyone who reads the source, as if it had sent them.
    virtual MidiStatus Received(const MidiPacketList& packets) = 0;
};

class MidiSession {
public:
    // The one place that picks the back end: the in-memory MIDI world that a test has
    // installed (MemoryBackend), otherwise JACK. Null when the service cannot be
    // reached (with JACK: no server runs; none is started). The caller owns the result.
    static std::unique_ptr<MidiSession> Create(const std::string& clientName, std::function<void()> onSetupChanged);

    virtual ~MidiSession() = default;

    // Endpoints of other programs, and virtual endpoints of other sessions.
    virtual int NumberOfSources() = 0;
    virtual int NumberOfDestinations() = 0;
    // 0 outside the list.
    virtual MidiObjectRef Source(int index) = 0;
    virtual MidiObjectRef Destination(int index) = 0;

    // The device that carries an endpoint. ObjectNotFound for an endpoint without one (a
    // virtual endpoint) and for one that is gone.
    virtual MidiStatus GetDevice(MidiObjectRef endpoint, MidiObjectRef& device) = 0;
    virtual MidiStatus GetString(MidiObjectRef object, MidiProperty property, std::string& value) = 0;
    virtual MidiStatus GetInteger(MidiObjectRef object, MidiProperty property, std::int32_t& value) = 0;
    // Only the unique id of a virtual endpoint of this session.
    virtual MidiStatus SetInteger(MidiObjectRef object, MidiProperty property, std::int32_t value) = 0;

    // Null when the port cannot be made. The caller owns the results.
    virtual std::unique_ptr<MidiOutputPort> CreateOutputPort(const std::string& name) = 0;
    virtual std::unique_ptr<MidiInputPort> CreateInputPort(const std::string& name, MidiReadProc readProc) = 0;
    virtual std::unique_ptr<MidiVirtualSource> CreateSource(const std::string& name) = 0;
    virtual std::unique_ptr<MidiVirtualEndpoint> CreateDestination(const std::string& name, MidiReadProc readProc) = 0;

    // For a process whose thread drains its input queues on a tick that wakes on the
    // process's work signal (WakeSignal::Work): from now on input that arrives raises
    // the signal at once, and that thread delivers it itself (DeliverArrivedInput), one
    // hand-off sooner than the back end's own thread would. Which of the two delivers an
    // item does not matter; each is delivered once, in order. Back ends that deliver at
    // once (the in-memory one) do nothing.
    virtual void RaiseWorkOnInput() {}
    // Runs the read procedures of the input that has arrived and not been delivered yet.
    virtual void DeliverArrivedInput() {}
};

} // namespace Platform
