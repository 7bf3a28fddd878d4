#pragma once
// What a simulated unit is to the program that runs it: the JACK client it shows itself
// as (which changes when the unit restarts, for instance into a bootloader), what it
// answers to the messages of its ports, what it sends for a person's commands, and what
// it does by itself after a while.
//
// Thread contract: one thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Sim {

using Bytes = std::vector<std::uint8_t>;

struct Outgoing {
    int port;  // 1 to N
    Bytes bytes;
};

class Unit {
public:
    // The JACK client: its name ("" for the program's own choice), its model and the
    // pretty names of its port pairs, port 1 first.
    struct Face {
        std::string name;
        std::string model;
        std::vector<std::string> ports;
    };

    virtual ~Unit() = default;
    virtual Face GetFace() const = 0;
    // Counts the unit's restarts: the program makes the ports again when it changes.
    virtual int Generation() const { return 0; }
    // A message that arrived on a port; the answers to send.
    virtual std::vector<Outgoing> Receive(int port, const Bytes& bytes) = 0;
    // One command line of a person or a script; the messages it makes. False for a line
    // that is not a command.
    virtual bool Command(const std::string& line, std::vector<Outgoing>& out) = 0;
    // Milliseconds from nowNanos (CLOCK_MONOTONIC) until the unit acts by itself; -1
    // while it has nothing to do. Then Act does it.
    virtual int DueInMs(std::uint64_t nowNanos) const { return -1; }
    virtual std::vector<Outgoing> Act(std::uint64_t nowNanos) { return {}; }
};

// The identity reply of the maker's units: the firmware version as four characters and
// the variant byte after the family and model bytes.
Bytes IdentityReply(std::uint8_t family, const std::string& version, std::uint8_t variant);
// Whether bytes are the universal identity request.
bool IsIdentityRequest(const Bytes& bytes);

// The commands every unit knows: "show" prints its state, "help" its commands. False
// for any other command.
bool ShowOrHelp(const std::string& command, const std::function<std::vector<std::string>()>& show, const char* help,
                const std::function<void(const std::string&)>& sink);

} // namespace Sim
