#pragma once
// How the MIDI bridges of Linux show hardware on JACK, and the one reader that undoes
// it. The kernel makes each USB MIDI unit an ALSA sequencer client named after the unit
// ("Trovex QJ"), with a port per MIDI port of the unit, named from the unit's jack
// strings when it has them ("Kestrum 49 (Faders)") and "<unit> MIDI <n>" when it has
// none ("Trovex QJ MIDI 1"). A bridge puts every unit under one JACK client and folds the
// unit's names into its own JACK port names and aliases; each bridge (each naming of one,
// by its release) is one row of the table in JackBridges.cpp, with where its naming comes
// from, so that adding a bridge adds a row, not a branch. BridgedUnits.h makes units of
// the ports read here.
//
// Pure text work, no JACK calls: any thread.
#include <optional>
#include <string>
#include <vector>

namespace Platform::JackBridges {

// What JACK tells of one MIDI port of another client.
struct PortFacts {
    std::string client;                // the JACK client's name
    std::string port;                  // the port's short name (after "client:")
    bool jackOutput = false;           // a JACK output port: the unit sends on it
    std::vector<std::string> aliases;  // jack_port_get_aliases
    std::string prettyName;            // the port's pretty-name metadata, "" without one
    // The name of the port's device when the port is no bridge's (the client's pretty
    // name, or its name); "" for the client's name.
    std::string deviceName;
};

// One port of a unit behind a bridge.
struct BridgedPort {
    std::string bridge;        // the bridge's id: "a2j", "pipewire", "jackd-seq", "jackd-raw", ...
    // The same for every port of one unit, different between units: the JACK client
    // (every port of a unit is one bridge's) and the unit's client id, card or name.
    std::string unitKey;
    std::string model;         // the unit's sequencer client name, as the unit names itself
    std::string deviceName;    // a name no other present unit has: the model, or the model and a number
    int clientId = -1;         // the unit's ALSA sequencer client id, -1 when the bridge hides it
    std::string endpointName;  // the unit's own name for the port, or the kernel's
};

// What one port's names say, in the terms of the bridge that made them, before the port
// is put together with the unit's other ports.
struct PortReading {
    // unitKey: the bridge client and the unit's id or card; for a bridge that hides both,
    // the client alone (BridgedUnits adds which unit of the name it is); deviceName: the
    // model, until BridgedUnits names the units.
    BridgedPort port;
    int number = 0;       // the port's number on the unit, counted from 1; 0 when unknown
    int ordinal = 0;      // the bridge's own count of its ports, 0 when it has none
    bool byName = false;  // the bridge hides ids: units of one name are told apart by order
    // The bridge showed no name of the unit: model is the port's name, or the unit that a
    // name of the kernel's form gives, until the unit's other ports are known.
    bool unitGuessed = false;
    // The unit's own name for the port does not survive the bridge: the port goes by the
    // kernel's name for its number ("<unit> MIDI <n>") once the unit's name is known.
    bool namedByNumber = false;
};

// The port's reading by the first bridge whose names it carries; nullopt for a port of
// an ordinary JACK client (a program, or a unit shown as a client of its own).
std::optional<PortReading> Read(const PortFacts& facts);

// The kernel's name for a port of a unit that has no jack strings: "<unit> MIDI <n>".
std::string KernelPortName(const std::string& unit, int number);
// "<unit> MIDI <n>" gives "<unit>"; "" for any other name.
std::string UnitOfKernelPortName(const std::string& port);

// One look at the ports on its own (see BridgedUnits for looks that follow each other):
// for each port in turn, the unit it belongs to when its names are a bridge's.
std::vector<std::optional<BridgedPort>> Parse(const std::vector<PortFacts>& ports);

} // namespace Platform::JackBridges
