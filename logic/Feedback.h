#pragma once
// What the module reports to its peer for each assigned control, the description of a
// control the host asks for, and the module's fader law.
//
// Thread contract: the host's control-surface thread; one request at a time (the
// description record is a single static).
#include <cstdint>

namespace QuorvelMixer {

inline constexpr std::size_t kDescriptionSize = 204;

// Fader value (0 to 127) to level (decibels times 65536), and back; outside the table
// the ends hold.
std::int64_t FaderToLevel(std::int64_t fader);
std::int64_t LevelToFader(std::int64_t level);

} // namespace QuorvelMixer

// The table's feedback entry (ControlSurface::SendFeedbackProc).
extern "C" std::int64_t SendFeedback(std::int32_t request, std::int32_t index, ...);
