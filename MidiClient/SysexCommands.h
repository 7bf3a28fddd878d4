#pragma once
// The maker's commands of the mixer System Exclusive protocol (byte 4 of a message with
// the maker's header). Both sides use them: this program's mixer clients and the DAW
// plug-in that is their peer, which includes this header only.
//
// Thread contract: constants; any thread.
#include <cstdint>

namespace SysexProtocol {

enum Command : std::uint8_t {
    CMD_VALUE_TEXT = 0,
    CMD_PARAM_NAME = 1,
    CMD_NAV_TEXT = 2,
    CMD_ONLINE = 4,
    CMD_PRESET_NAME = 5,
    CMD_DOCUMENT_NAME = 7,
    CMD_INSTANCE_NAME = 8,
    CMD_IGNORED_TEXT = 9,
    CMD_TYPE = 10,
};

} // namespace SysexProtocol
