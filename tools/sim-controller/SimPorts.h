#pragma once
// The JACK side of the simulated controller: one JACK client that presents itself as a
// unit of a controller model (the model as a metadata property of the client) with
// numbered MIDI ports each way, "Port 1" to "Port N" (or names of their own) as their
// pretty names, as the hardware shows them; or as a bridge shows the unit (Bridge.h). What the process cycle receives is handed to the program's loop
// through a descriptor that becomes readable, so the loop can wait on it beside its
// standard input.
//
// Thread contract: one thread makes, uses and destroys the object; only the JACK
// process and shutdown callbacks run elsewhere, and they touch nothing but the rings,
// the wake-up descriptor, the gone and ran flags and the count of late cycles.
#include "Bridge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Sim {

class SimPorts {
public:
    struct Message {
        int port;                         // 1 to N
        std::vector<std::uint8_t> bytes;  // one JACK MIDI event
        std::uint64_t arrivalNanos;       // CLOCK_MONOTONIC when the process cycle read it
    };

    // Opens the client (never starts a JACK server) and its ports, and waits until JACK
    // runs it; Valid tells.
    SimPorts(const std::string& clientName, const std::string& model, int ports);
    // Ports with these pretty names; an empty model sets none.
    SimPorts(const std::string& clientName, const std::string& model, const std::vector<std::string>& portNames);
    // Ports of these names, aliases and pretty names, as a bridge shows a unit (Bridge.h).
    SimPorts(const std::string& clientName, const std::string& model, const std::vector<PairSpec>& pairs);
    // "Port N out" and "Port N in" with the pretty names given.
    static std::vector<PairSpec> NumberedPairs(const std::vector<std::string>& portNames);
    // "Port 1" to "Port N".
    static std::vector<std::string> NumberedPorts(int ports);
    ~SimPorts();
    SimPorts(const SimPorts&) = delete;
    SimPorts& operator=(const SimPorts&) = delete;

    bool Valid() const;
    // The client's name as JACK gave it (JACK adds a suffix to a name in use).
    std::string Name() const;
    // Readable while messages wait, or after the JACK server went away.
    int WakeFd() const;
    // Takes what arrived; clears the wake-up.
    std::vector<Message> Drain();
    // True once the JACK server has gone away.
    bool Gone() const;
    // Queues one event for the next cycle on port 1 to N; false when it does not fit.
    bool Write(int port, const std::vector<std::uint8_t>& bytes);
    // How many cycles began elsewhere than where the last one ended: JACK ran the client
    // late, or not at all for a while, and what was sent to it meanwhile may be lost.
    unsigned LateCycles() const;

    struct Impl;

private:
    // Closes the client and frees what it used, unless JACK keeps the client.
    void Release();

    std::unique_ptr<Impl> m_Impl;
};

// CLOCK_MONOTONIC in nanoseconds, the clock of the arrival times.
std::uint64_t MonotonicNanos();

} // namespace Sim
