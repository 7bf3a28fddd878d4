#pragma once
// A plug-in manager of a format whose plug-ins this build does not manage yet: it finds
// none, so wrapping, unwrapping and uninstalling have nothing to do.
#include "shell/IPluginManager.h"

#include <functional>
#include <memory>

class EmptyPluginManager : public IPluginManager {
public:
    void FindPlugins(bool) override {}
    int GetPlugCount() const override { return 0; }
    bool IsQuorvelped(int) const override { return false; }
    void DisablePlugin(int) override {}
    void EnablePlugin(int) override {}
    void Update() override {}
    void Uninstall() override {}
};

class VSTPluginManager : public EmptyPluginManager {};
class CubasePluginManager : public EmptyPluginManager {};
class RTASPluginManager : public EmptyPluginManager {};

// Tests: the factory of that format (0 VST 2, 1 Audio Unit, 2 RTAS, 3 VST3) returns what
// this makes; empty restores the real manager.
void SetPluginManagerFactoryForTesting(int format, std::function<std::unique_ptr<IPluginManager>()> factory);
