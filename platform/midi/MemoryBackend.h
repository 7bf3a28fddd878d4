#pragma once
// An in-memory MIDI world for tests. While one exists, MidiSession::Create makes its
// sessions here: devices and endpoints with any name, model, unique id and offline
// state; input injected from any thread; output captured per endpoint; System
// Exclusive completions that a test can hold, complete or refuse; set-up notifications
// on demand. No threads of its own and no sleeps.
//
// Thread contract: every operation may be called from any thread. Read procedures run
// on the thread that injects or sends; completions on the thread that sends or calls
// CompleteSysex; set-up notifications are posted to each session's run loop.
#include "platform/midi/MidiSession.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

class MemoryBackend {
public:
    MemoryBackend();  // installs the world for the process
    ~MemoryBackend(); // uninstalls it; sessions made on it stop working
    MemoryBackend(const MemoryBackend&) = delete;
    MemoryBackend& operator=(const MemoryBackend&) = delete;

    static MemoryBackend* Installed();
    std::unique_ptr<MidiSession> CreateSession(const std::string& clientName, std::function<void()> onSetupChanged);

    // A unique id of 0 picks a fresh one. A model of nullopt: the device reports none.
    MidiObjectRef AddDevice(const std::string& name, std::optional<std::string> model = std::nullopt,
                            std::int32_t uniqueId = 0, bool offline = false);
    // device 0: an endpoint without a device, as a virtual endpoint of another program.
    MidiObjectRef AddSource(MidiObjectRef device, const std::string& name, std::int32_t uniqueId = 0);
    MidiObjectRef AddDestination(MidiObjectRef device, const std::string& name, std::int32_t uniqueId = 0);
    // Removes an endpoint, or a device with its endpoints.
    void Remove(MidiObjectRef object);
    void SetOffline(MidiObjectRef device, bool offline);
    // Posts the set-up notification to every session.
    void NotifySetupChanged();

    // Sessions and ports that cannot be made, for failure paths.
    void FailSessions(bool fail);
    void FailPorts(bool fail);

    // Hands bytes to everyone reading the source, on the calling thread.
    void Inject(MidiObjectRef source, const std::vector<std::uint8_t>& bytes, std::uint64_t time = 0);
    // Everything sent to a destination (or through a virtual source) so far, in order;
    // a System Exclusive message is one packet, captured when it completes.
    MidiPacketList Captured(MidiObjectRef endpoint) const;
    // All bytes of Captured in one run.
    std::vector<std::uint8_t> CapturedBytes(MidiObjectRef endpoint) const;

    // While held, accepted System Exclusive messages wait for CompleteSysex.
    void HoldSysex(bool hold);
    int HeldSysex() const;
    // Sends the oldest held message (reading its bytes now) and runs its completion on
    // the calling thread. False when none is held.
    bool CompleteSysex();
    // While set, SendSysex refuses every message.
    void RefuseSysex(bool refuse);

    struct World;

private:
    std::shared_ptr<World> m_World;
};

} // namespace Platform
