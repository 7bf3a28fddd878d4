#pragma once
// The Audio Unit plug-in manager. Audio Units have no Linux form and no unit is
// installed on this system, so it finds none; wrapping and unwrapping then have
// nothing to do.
#include "shell/UnmanagedPluginManager.h"

#include <functional>
#include <memory>

class AudioUnitPluginManager : public UnmanagedPluginManager {
public:
    AudioUnitPluginManager() : UnmanagedPluginManager(kAudioUnit) {}
};

// Tests: the factory of that format (0 VST 2, 1 Audio Unit, 2 RTAS, 3 VST3) returns what
// this makes; empty restores the real manager.
void SetPluginManagerFactoryForTesting(int format, std::function<std::unique_ptr<IPluginManager>()> factory);
// Tests: CreateAudioUnitPluginManager returns what the factory makes; empty restores
// the real manager.
void SetAudioUnitPluginManagerFactoryForTesting(std::function<std::unique_ptr<IPluginManager>()> factory);
