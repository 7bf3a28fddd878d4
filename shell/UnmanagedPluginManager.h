#pragma once
// A plug-in manager of a format that has no Linux form and of which nothing is installed
// on this system (Audio Unit, RTAS): it finds none, so wrapping, unwrapping and
// uninstalling have nothing to do.
#include "shell/IPluginManager.h"

class UnmanagedPluginManager : public IPluginManager {
public:
    explicit UnmanagedPluginManager(int format) : m_Format(format) {}
    void FindPlugins(bool) override {}
    int GetPlugCount() const override { return 0; }
    std::string GetPlugName(int) const override { return {}; }
    std::string GetPlugPath(int) const override { return {}; }
    bool Is64Bit(int) const override { return false; }
    bool IsQuorvelled(int) const override { return false; }
    int GetType() const override { return m_Format; }
    bool IsSDKSupported(int) const override { return false; }
    bool EnablePlugin(int) override { return false; }
    bool DisablePlugin(int) override { return false; }
    void Update() override {}
    void Uninstall() override {}

private:
    int m_Format;
};
