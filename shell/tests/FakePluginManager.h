#pragma once
// Tests: a plug-in manager that finds nothing and whose changes succeed, unless a test
// overrides its operations.
#include "shell/IPluginManager.h"

namespace ShellTest {

struct FakePluginManager : IPluginManager {
    void FindPlugins(bool) override {}
    int GetPlugCount() const override { return 0; }
    std::string GetPlugName(int) const override { return {}; }
    std::string GetPlugPath(int) const override { return {}; }
    bool Is64Bit(int) const override { return false; }
    bool IsQuorvelled(int) const override { return false; }
    int GetType() const override { return kVST; }
    bool IsSDKSupported(int) const override { return false; }
    bool EnablePlugin(int) override { return true; }
    bool DisablePlugin(int) override { return true; }
    void Update() override {}
    void Uninstall() override {}
};

} // namespace ShellTest
