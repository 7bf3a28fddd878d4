#pragma once
// The module's exported table and the host's services that the host writes into it.
//
// Thread contract: the host's control-surface thread (see platform/hosts/logic).
#include "platform/hosts/logic/ControlSurface.h"

extern "C" ControlSurface::ModuleInfo modinfo;

namespace QuorvelMixer {

// The host's services; the host fills them in before it calls any entry point.
inline const ControlSurface::Services& Host()
{
    return *modinfo.services;
}

} // namespace QuorvelMixer
