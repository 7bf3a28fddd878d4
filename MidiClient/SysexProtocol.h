#pragma once
// The mixer System Exclusive protocol between a DAW-side peer and a mixer client of this
// program: the identity replies, the maker's commands, the transports carried by
// note-offs, and the mapping between the peer's host numbers (128 x channel +
// controller) and the client's parameter indices.
//
// Thread contract: constants and pure functions; any thread.
#include "SysexCommands.h"
#include "midi/MIDISysex.h"

#include <cstdint>
#include <string>

namespace SysexProtocol {

// The identity reply of each client; byte 13 tells the peer which client answers.
inline constexpr std::size_t kIdentityReplySize = 15;
extern const std::uint8_t UDIResponseReason[kIdentityReplySize];
extern const std::uint8_t UDIResponseReasonMixer[kIdentityReplySize];
extern const std::uint8_t UDIResponseLogicFX[kIdentityReplySize];

// The parameter indices: 512 host parameters in blocks of 24, then ten of navigation and
// feedback.
inline constexpr int kHostParams = 512;
inline constexpr int kNumParams = 522;
inline constexpr int kBlock = 24;
inline constexpr int kMaster = 516;
inline constexpr int kTrackFeedback = 517;
// The note-off that carries the master value, and the first of the track-feedback notes.
inline constexpr int kMasterNote = 59;
inline constexpr int kFirstTrackNote = 60;
inline constexpr int kLastTrackNote = 67;

// Kinds of HostIdxToQuorvelIdx: 0 and 1 host numbers, 2 and 3 navigation numbers.
// Kinds 0 and 1: the host number 128 x channel + number; below 256 into the even
// blocks, from 256 on into the odd ones. Kinds 2 and 3: 512 + number. Any other: 0.
// The result may lie beyond 521; callers ignore such an index.
int HostIdxToQuorvelIdx(int kind, int channel, int number);
// The host number a host parameter (0 to 511) is sent on.
int QuorvelIdxToHostIdx(int index);
// Whether a host parameter lies in an odd block (a button while the peer asks for them).
inline bool IsOddBlock(int index)
{
    return (index / kBlock) % 2 == 1;
}

// Whether the message is an identity request (F0 7E dd 06 01 F7).
bool IsIdentityRequest(const MIDI::Sysex& message);
// Whether the message carries the maker's header and room for a command and its two
// arguments.
bool IsMakerCommand(const MIDI::Sysex& message);
// The text of a maker command: from byte 7 up to the first 00 or F7, or to the end.
std::string ReadStringFromSysex(const MIDI::Sysex& message, int start = 7);

// The transport that a note-off on this channel index reports (0 to 5); -1 for others.
int TransportForChannel(int channel);

} // namespace SysexProtocol
