#pragma once
// Tests: a plug-in manager that finds nothing and whose changes succeed, unless a test
// overrides its operations.
#include "shell/UnmanagedPluginManager.h"

namespace ShellTest {

struct FakePluginManager : UnmanagedPluginManager {
    FakePluginManager() : UnmanagedPluginManager(kVST) {}
    bool EnablePlugin(int) override { return true; }
    bool DisablePlugin(int) override { return true; }
};

} // namespace ShellTest
