#pragma once
// Everything the module sends to its peer, the MIDI client program's "Quorvel Logic
// Mixer" client: one message at a time through one buffer, sent at once with the host's
// send service.
//
// Thread contract: the host's control-surface thread; calls that send must not overlap.
#include "MidiClient/SysexCommands.h"

#include <cstdint>
#include <initializer_list>

namespace QuorvelMixer {

using namespace SysexProtocol;

inline constexpr std::size_t kMessageBufferSize = 4096;
// F0, the maker's id, command, a, b, the text's 00 and F7.
inline constexpr std::size_t kTextFraming = 9;

// Sends the bytes as one message.
void SendMessage(std::initializer_list<std::uint8_t> bytes);
// The hello (online) or goodbye message.
void SendConnectSysEx(bool online);
// One text command; a null text sends nothing. A text too long for the buffer is cut,
// and bytes with bit 7 set, which would end the message, go as '?'.
void SendTextSysEx(std::uint8_t command, int a, int b, const char* text);

} // namespace QuorvelMixer
