#pragma once
// What a simulated controller model does on its MIDI ports, without the ports: the
// program hands it what arrives and a person's command lines, and sends what it answers.
//
// Thread contract: one thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Sim {

using Bytes = std::vector<std::uint8_t>;

struct Outgoing {
    int port;  // 1 to the model's port count
    Bytes bytes;
};

class Unit {
public:
    virtual ~Unit() = default;
    // A message that arrived on a port; the answers to send.
    virtual std::vector<Outgoing> Receive(int port, const Bytes& bytes) = 0;
    // One command line; the messages it makes. False for a line that is not a command.
    virtual bool Command(const std::string& line, std::vector<Outgoing>& out) = 0;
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
