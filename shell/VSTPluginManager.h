#pragma once
// The VST 2 plug-in manager. A Linux VST 2 plug-in is one shared library "Foo.so"; it is
// wrapped by a copy of the shipped wrapper "Foo (Quorvel).so" beside it and an entry of
// the wrapper ini file naming the real plug-in, which the wrapper looks up. The folders
// searched are kept in two lists: the general VST folders (at first every folder where
// Linux hosts look) and the VST folders inside Cubase and Nuendo bundles.
//
// Thread contract: as IPluginManager.
#include "common/PluginConfig.h"
#include "shell/IPluginManager.h"

#include <memory>
#include <string>
#include <vector>

class VSTPluginManager : public IPluginManager {
public:
    VSTPluginManager();

    void FindPlugins(bool checkUpToDate) override;
    int GetPlugCount() const override { return int(m_Plugins.size()); }
    std::string GetPlugName(int index) const override;
    std::string GetPlugPath(int index) const override;
    bool Is64Bit(int) const override { return false; }
    bool IsQuorvelled(int index) const override;
    int GetType() const override { return kVST; }
    bool IsSDKSupported(int index) const override;
    bool EnablePlugin(int index) override;
    bool DisablePlugin(int index) override;
    void Update() override {}
    void Uninstall() override;
    std::vector<std::string> GetWrapperFolders() const override;

    virtual int GetNumVSTDirectories() const { return int(m_VSTDirs.size()); }
    virtual int GetNumCubaseVSTDirectories() const { return int(m_CubaseVSTDirs.size()); }
    virtual std::string GetVSTDirectory(int index) const;
    virtual std::string GetCubaseVSTDirectory(int index) const;
    virtual void AddVSTDirectory(const std::string& folder);
    virtual void AddCubaseVSTDirectory(const std::string& folder);
    virtual void RemoveVSTDirectory(const std::string& folder);

    // The wrapper's place for a real plug-in: its folder, raw name, " (Quorvel)" and the extension.
    static std::string MakeQuorvelPath(const std::string& path);
    // Whether child lies under parent: a text test on lower-cased paths, an absolute path
    // matching only at the start of the other.
    static bool IsSubDirectory(const std::string& parent, const std::string& child);

private:
    void EnsureDefaultVSTDirs();
    bool CheckPluginIsUpToDate(const std::string& wrapper);
    bool DisablePlugin(const std::string& wrapper, bool removeEntry);
    bool doDisablePlugin(int index, bool removeEntry);

    std::unique_ptr<CPluginConfig> m_Config;
    std::vector<std::string> m_Plugins;
    std::vector<std::string> m_Wrapped;
    std::vector<std::string> m_VSTDirs;
    std::vector<std::string> m_CubaseVSTDirs;
};
