/*
 * Builds and recognises the identity SysEx messages of the simulated units and handles the two
 * commands they share.
 */
#include "Unit.h"

#include "server/devices/QJSysex.h"

namespace Sim {

Bytes IdentityReply(std::uint8_t family, const std::string& version, std::uint8_t variant)
{
    Bytes reply{0xF0, 0x7E, 0x00, 0x06, 0x02, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2], family, 0x00, 0x02, 0x00};
    // Four bytes go out whatever the text's length: "1.2" gives 31 2E 32 00 in hex, and a fifth
    // character is dropped. The mask keeps each below 0x80, as SysEx data must be.
    for (std::size_t i = 0; i < 4; ++i)
        reply.push_back(i < version.size() ? std::uint8_t(version[i] & 0x7F) : 0);
    reply.push_back(variant);
    reply.push_back(0xF7);
    return reply;
}

bool ShowOrHelp(const std::string& command, const std::function<std::vector<std::string>()>& show, const char* help,
                const std::function<void(const std::string&)>& sink)
{
    if (command == "show") {
        for (const std::string& shown : show())
            sink(shown);
        return true;
    }
    if (command == "help") {
        sink(help);
        return true;
    }
    return false;
}

bool IsIdentityRequest(const Bytes& bytes)
{
    // Byte 2, the device ID, is left unchecked, so a request to any ID matches.
    return bytes.size() == 6 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x06 && bytes[4] == 0x01 &&
           bytes[5] == 0xF7;
}

} // namespace Sim
