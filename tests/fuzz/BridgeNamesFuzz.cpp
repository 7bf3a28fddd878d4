// The names and aliases of other programs' JACK ports, which the MIDI layer reads at every
// change of the graph to find the units behind the MIDI bridges: looks that follow each
// other, as units come, stay and go. Besides not crashing, every look must keep the rule
// that makes a device's flag folder and alias its own: no two present units share a
// device name, none takes the name of the device of a port that is no bridge's, and
// every port of one unit carries the unit's one name; and a unit that stays keeps its
// name (the server keeps a device by the name it was found with), and each port that
// stays as it was stays with its unit.
//
// Input: looks apart by a line "--"; a port per line, its fields apart by "|": the
// client, the short name, "o" for a JACK output, the pretty name, the name of the port's
// device, then its aliases.
#include "platform/midi/BridgedUnits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Platform::JackBridges::BridgedUnits;
using Platform::JackBridges::PortFacts;

std::vector<std::string> Split(const std::string& line, char at)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, at))
        fields.push_back(field);
    return fields;
}

PortFacts ToPort(const std::string& line)
{
    const std::vector<std::string> fields = Split(line, '|');
    PortFacts port;
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    port.client = field(0);
    port.port = field(1);
    port.jackOutput = field(2) == "o";
    port.prettyName = field(3);
    port.deviceName = field(4);
    for (std::size_t i = 5; i < fields.size() && i < 7; ++i)  // JACK keeps two aliases
        port.aliases.push_back(fields[i]);
    return port;
}

[[noreturn]] void Broken(const std::string& what)
{
    std::fprintf(stderr, "bridged units: %s\n", what.c_str());
    std::abort();
}

// What one look made of a port.
struct Seen {
    std::string unit, model, name;
};
using Looked = std::map<std::string, Seen>;  // a port's every name, in one text -> what it was

std::string Facts(const PortFacts& port)
{
    std::string text = port.client + '\x1f' + port.port + '\x1f' + (port.jackOutput ? "o" : "i") + '\x1f' +
                       port.prettyName + '\x1f' + port.deviceName;
    for (const std::string& alias : port.aliases)
        text += '\x1f' + alias;
    return text;
}

// One look; what it made of each port, for the next.
Looked Check(const std::vector<PortFacts>& ports, BridgedUnits& units, const Looked& before)
{
    const auto parsed = units.Parse(ports);
    if (parsed.size() != ports.size())
        Broken("a reading per port");
    std::map<std::string, std::string> nameOfUnit;
    std::map<std::string, std::string> unitOfName;
    std::set<std::string> others;
    Looked now;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (!parsed[i]) {
            others.insert(ports[i].deviceName.empty() ? ports[i].client : ports[i].deviceName);
            continue;
        }
        const auto& port = *parsed[i];
        now[Facts(ports[i])] = Seen{port.unitKey, port.model, port.deviceName};
        const auto [unit, fresh] = nameOfUnit.try_emplace(port.unitKey, port.deviceName);
        if (!fresh && unit->second != port.deviceName)
            Broken("unit " + port.unitKey + " is both " + unit->second + " and " + port.deviceName);
        const auto [name, first] = unitOfName.try_emplace(port.deviceName, port.unitKey);
        if (!first && name->second != port.unitKey)
            Broken("units " + name->second + " and " + port.unitKey + " are both " + port.deviceName);
    }
    for (const auto& [name, unit] : unitOfName)
        if (others.count(name))
            Broken("unit " + unit + " has the name " + name + " of another device");
    // A port that stays, as it was, stays with its unit, and the unit with its name.
    for (const auto& [facts, seen] : now) {
        const auto was = before.find(facts);
        if (was == before.end() || was->second.model != seen.model)
            continue;
        if (was->second.unit != seen.unit)
            Broken("a port of unit " + was->second.unit + " stayed and went to " + seen.unit);
        if (was->second.name != seen.name && !others.count(was->second.name))
            Broken("unit " + seen.unit + " stayed, and " + was->second.name + " became " + seen.name);
    }
    return now;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BridgedUnits units;
    Looked looked;
    std::vector<PortFacts> look;
    std::set<std::string> listed;  // JACK lists a port name once
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(in, line);) {
        if (line == "--") {
            looked = Check(look, units, looked);
            look.clear();
            listed.clear();
        } else if (look.size() < 256) {
            PortFacts port = ToPort(line);
            if (listed.insert(port.client + ":" + port.port).second)
                look.push_back(std::move(port));
        }
    }
    Check(look, units, looked);
    return 0;
}
