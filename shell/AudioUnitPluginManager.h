#pragma once
// The Audio Unit plug-in manager. No Audio Unit is installed on this system yet, so it
// finds none; wrapping and unwrapping then have nothing to do.
#include "shell/IPluginManager.h"

#include <functional>
#include <memory>

class AudioUnitPluginManager : public IPluginManager {
public:
    void FindPlugins(bool rescan) override;
    int GetPlugCount() const override;
    bool IsQuorvelped(int i) const override;
    void DisablePlugin(int i) override;
    void EnablePlugin(int i) override;
    void Update() override;
};

// Tests: CreateAudioUnitPluginManager returns what the factory makes; empty restores
// the real manager.
void SetAudioUnitPluginManagerFactoryForTesting(std::function<std::unique_ptr<IPluginManager>()> factory);
