#pragma once
// The RTAS plug-in manager. Pro Tools loads RTAS plug-ins only from its own plug-in folder
// and knows a plug-in by its bundle, so a plug-in is wrapped by putting the client in its
// place: the real bundle moves to "Plug-Ins (Unused)/Quorvel Plug-Ins" under the same
// file name, where the wrapper finds it, and a copy of the shipped client takes its path.
// RTAS has no Linux form: the bundles are macOS-shaped trees under the Pro Tools folder of
// the folder layer. Every file operation goes through the helper.
//
// A bundle is deleted or moved only on evidence of what it is (its Info.plist naming the
// client's code, or another code that the bundle holds), and a failed step moves back what
// it moved, so that no real plug-in is lost and no plug-in's path is left empty.
//
// Thread contract: as IPluginManager.
#include "shell/IPluginManager.h"

#include <string>
#include <vector>

class RTASPluginManager : public IPluginManager {
public:
    void FindPlugins(bool checkUpToDate) override;
    int GetPlugCount() const override { return int(m_Plugins.size()); }
    std::string GetPlugName(int index) const override;
    std::string GetPlugPath(int index) const override;
    bool Is64Bit(int) const override { return false; }
    bool IsQuorvelled(int index) const override;
    int GetType() const override { return kRTAS; }
    bool IsSDKSupported(int index) const override;
    bool EnablePlugin(int index) override;
    bool DisablePlugin(int index) override;
    void Update() override {}
    void Uninstall() override;

    // Where the real plug-in of a path lies while it is wrapped; makes that folder (with
    // its read-me) when it is missing.
    static std::string GetUnusedPluginName(const std::string& path);
    // Plug-ins that are never listed nor wrapped.
    static bool IsBlacklisted(const std::string& path);

private:
    // What a bundle evidently is.
    enum class Kind { Nothing, Client, Real, Unknown };
    static Kind Inspect(const std::string& path);
    // Whether another bundle of the same file name among the paths is the client, so that
    // the moved copy of that name is its real plug-in.
    static bool OtherClientNamed(const std::string& path, const std::vector<std::string>& paths);
    static bool MigrateOldWrapper(const std::string& oldWrapper, std::string& real);
    static std::vector<std::string> FindCandidates(bool& disabled);
    bool CheckPluginIsUpToDate(const std::string& path, const std::vector<std::string>& paths, int clientChecksum,
                               bool& disabled);

    std::vector<std::string> m_Plugins;  // sorted
    std::vector<std::string> m_Wrapped;
};
