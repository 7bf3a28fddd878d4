#pragma once
// The Kestrum keyboard's firmware version: the version its fader port (or bootloader)
// reports, and the version of the OS image shipped in the server's resources. The
// device classes of the keyboard identify and check its units with them.
//
// Thread contract: the server thread (a device scan); the version query blocks it for
// up to 20 tries of 50 ms.
#include <string>

namespace MIDI {
class Input;
class Output;
} // namespace MIDI

// Asks the keyboard for its version.
inline constexpr unsigned char VEK_VERSION_QUERY_COMMAND[2] = {0x00, 0x70};

// The path of a file in the keyboard's OS-update folder ("OS Update/Kestrum").
std::string VekGetOSUpdateResource(const std::string& name);
// The version of "OS.syx" in that folder (six digits at bytes 8 to 13); -1 when the
// file is missing, unreadable or too short.
int VekFileVersion();
// The version of the keyboard behind the port pair (an 18-byte reply with five digits
// at bytes 11 to 15); the file's version when the keyboard gives none; -1 when a port is
// missing.
int CheckVekFirmwareVersion(MIDI::Output* output, MIDI::Input* input);
