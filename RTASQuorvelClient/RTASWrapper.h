#pragma once
// The RTAS wrapper bundle: the plug-in manager puts it in the host's plug-in folder under
// a real plug-in's name and moves the real one to "Plug-Ins (Unused)/Quorvel Plug-Ins".
// The host loads the wrapper as if it were the real plug-in; the wrapper loads the real
// one from there, hands the host the real routines except those it takes over, and gives
// each process instance a client (RTASQVClient), driven by one timer for the process.
//
// Thread contract: the host's main thread and its event loop only; nothing is locked.
#include "platform/hosts/rtas/RTASInterface.h"

#include <string>

namespace RTASWrapper {

// The real plug-in's bundle for the wrapper bundle that holds this code.
std::string GetTargetPluginPath();

} // namespace RTASWrapper

extern "C" {
Rtas::Result NewMachOPlugIn(const char* bundlePath);
Rtas::Result PI_GetRoutineDescriptor(std::int32_t selector, void** routine);
void CloseMachOPlugIn();
}
