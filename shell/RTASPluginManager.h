#pragma once
// The RTAS plug-in manager. RTAS has no Linux form and no Pro Tools plug-in folder is
// managed on this system yet, so it finds none.
#include "shell/UnmanagedPluginManager.h"

class RTASPluginManager : public UnmanagedPluginManager {
public:
    RTASPluginManager() : UnmanagedPluginManager(kRTAS) {}
};
