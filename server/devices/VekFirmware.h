#pragma once
// The Kestrum keyboard's firmware: the version its fader port (or bootloader) reports,
// the version of the OS image shipped in the server's resources, and the message that
// sends the keyboard into its bootloader to receive that image. The device classes of
// the keyboard identify and check its units with them; its fader port starts updates.
//
// Thread contract: the server thread (a device scan, a device's update step); the
// version query blocks it for up to 20 tries of 50 ms.
#include "server/devices/QJSysex.h"

#include <cstdint>
#include <string>

namespace MIDI {
class Input;
class Output;
} // namespace MIDI

namespace Vek {
// Asks the keyboard (normal firmware or bootloader) for its version.
inline constexpr std::uint8_t VERSION_QUERY[] = {0xF0, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2], 0x00, 0x70, 0xF7};
// Makes the keyboard restart in its bootloader. The byte after 71 carries the unit
// number in its low four bits; all of them set (7F) addresses whichever unit is there.
inline constexpr std::uint8_t UPDATE_MODE[] = {
    0xF0, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2], 0x00, 0x71, 0x7F, 0x3B, 0xF7};
} // namespace Vek

// The path of a file in the keyboard's OS-update folder ("OS Update/Kestrum").
std::string VekGetOSUpdateResource(const std::string& name);
// The version of "OS.syx" in that folder (six digits at bytes 8 to 13); -1 when the
// file is missing, unreadable or too short.
int VekFileVersion();
// The version of the keyboard behind the port pair (an 18-byte reply with five digits
// at bytes 11 to 15); the file's version when the keyboard gives none; -1 when a port is
// missing.
int CheckVekFirmwareVersion(MIDI::Output* output, MIDI::Input* input);
// Sends the keyboard behind output into its bootloader (UPDATE_MODE, flushed). False,
// with a line on standard output, when there is no output or it refused the message.
bool StartVekBootloader(MIDI::Output* output);
