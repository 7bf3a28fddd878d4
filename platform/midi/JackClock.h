#pragma once
// JACK's clock (microseconds) beside the host clock (nanoseconds): what the MIDI layer
// turns an event's time into, each way. Pure arithmetic on clocks read together.
#include <cstdint>

namespace Platform {

// The two clocks, read at one moment.
struct ClockPair {
    std::uint64_t jackUs;
    std::uint64_t hostNs;
};

// Reads the two clocks together: the host clock before and after JACK's, again while a
// thread preempted between them saw the two reads far apart (by the preemption, by which
// every time the pair turns would be off), and the host time of the closest reads'
// middle. Any thread, the process thread too.
ClockPair ReadTogether(std::uint64_t (*jackUs)(), std::uint64_t (*hostNs)());

// The host time of a JACK time. A time the library could not place (0, or one far off
// its own clock: PipeWire's JACK gave one near 2^63 / 1000 for a cycle at a server's
// start on a loaded machine) is taken as now.
std::uint64_t HostTimeOfJackTime(std::uint64_t jackUs, ClockPair now);

// The JACK time of a host time; 0 (as soon as possible) for 0 and for a time now or past.
std::uint64_t JackTimeOfHostTime(std::uint64_t hostNs, ClockPair now);

} // namespace Platform
