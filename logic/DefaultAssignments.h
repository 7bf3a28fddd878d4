#pragma once
// The default assignments the module offers the host: a small mixer with bank and track
// navigation, six transport buttons and eight channel strips.
//
// Thread contract: the host's control-surface thread.
#include "platform/hosts/logic/ControlSurface.h"

#include <cstdint>

namespace QuorvelMixer {

struct DefaultAssign {
    ControlSurface::kControlID id;
    ControlSurface::AssignClass assignClass;
    std::int64_t first;
    std::int64_t second;
    ControlSurface::AssignFeedbackType feedback;
    const char* text;
    std::int16_t value;
    ControlSurface::kCtrlFlags flags;
};

inline constexpr int kMaxDefaultAssigns = 78;

// The list as built so far.
int DefaultAssignCount();
// The record at index, or null outside the list.
const DefaultAssign* DefaultAssignAt(int index);

} // namespace QuorvelMixer

extern "C" {
// Appends one record; a full list says so on the standard error stream and drops it.
void AddDefaultAssign(ControlSurface::kControlID id, ControlSurface::AssignClass assignClass, long first, long second,
                      ControlSurface::AssignFeedbackType feedback, const char* text, short value,
                      ControlSurface::kCtrlFlags flags);
// Appends the module's 76 records.
void CreateDefaultAssignList();
}
