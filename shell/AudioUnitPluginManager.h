#pragma once
// The Audio Unit plug-in manager. No Audio Unit is installed on this system yet, so it
// finds none; wrapping and unwrapping then have nothing to do.
#include "shell/EmptyPluginManager.h"

class AudioUnitPluginManager : public EmptyPluginManager {};

// Tests: CreateAudioUnitPluginManager returns what the factory makes; empty restores
// the real manager.
void SetAudioUnitPluginManagerFactoryForTesting(std::function<std::unique_ptr<IPluginManager>()> factory);
