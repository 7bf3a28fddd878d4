#pragma once
// The units behind the MIDI bridges, look after look at the JACK graph: the ports that
// JackBridges reads are put together into units, and each unit gets a device name that
// no other present unit has. A unit keeps its key and its name for as long as it stays;
// a unit that comes (or comes back: a new sequencer client id, or new ports behind
// jackd's bridges) takes its own name when no present unit has it, else its name with
// the lowest number that is free, its old one when that is free again. No unit takes a
// name another present unit calls itself ("<X> 2"), nor the name of the device of a port
// that is no bridge's: the name picks the unit's flag folder and alias.
//
// Thread contract: one thread at a time; no calls out.
#include "platform/midi/JackBridges.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform::JackBridges {

class BridgedUnits {
public:
    // For each port in turn, the unit it belongs to when its names are a bridge's; nullopt
    // for a port of an ordinary JACK client.
    std::vector<std::optional<BridgedPort>> Parse(const std::vector<PortFacts>& ports);
    // Another JACK server: nothing seen before is there.
    void Forget();

private:
    using Readings = std::vector<std::optional<PortReading>>;
    struct Run {
        std::string group;  // the bridge and the unit's name
        int run = 0;        // which of the units of that name, counted from 1
    };
    struct Named {
        std::string model, name;
    };

    void SeparateRuns(const std::vector<PortFacts>& ports, Readings& readings);
    void NameUnits(const std::vector<PortFacts>& ports, Readings& readings);

    std::map<std::string, Run> m_RunOfPort;  // a port's names behind a bridge that hides ids
    std::map<std::string, Named> m_Names;    // unit key -> its model and name at the last look
};

} // namespace Platform::JackBridges
