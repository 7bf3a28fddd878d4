#pragma once
// A plug-in manager of one plug-in format: finds the installed plug-ins and the wrappers
// already installed, installs or removes one plug-in's wrapper, keeps the installed
// wrappers equal to the shipped ones and removes everything on uninstall. Every index
// is into the plug-in list of the last FindPlugins; enabling and disabling change the
// disk, not the lists, so callers rescan before reading them again.
//
// Thread contract: no locks; the main thread, or the setup sheet's wrapping thread while
// the main thread leaves the managers alone.
#include <string>
#include <vector>

class IPluginManager {
public:
    enum Format { kVST = 0, kAudioUnit = 1, kRTAS = 2, kVST3 = 3 };

    virtual ~IPluginManager() = default;
    // Rescans; with checkUpToDate, out-of-date wrappers are replaced by the shipped one
    // and wrappers that lost their real plug-in are removed.
    virtual void FindPlugins(bool checkUpToDate) = 0;
    virtual int GetPlugCount() const = 0;
    virtual std::string GetPlugName(int index) const = 0;
    virtual std::string GetPlugPath(int index) const = 0;
    virtual bool Is64Bit(int index) const = 0;
    virtual bool IsQuorvelled(int index) const = 0;
    virtual int GetType() const = 0;
    // The plug-in supports the product natively (the format's never-wrap rule refuses it).
    virtual bool IsSDKSupported(int index) const = 0;
    // True when the wrapper is in place (also when it already was).
    virtual bool EnablePlugin(int index) = 0;
    // False when the plug-in was not wrapped or the removal failed.
    virtual bool DisablePlugin(int index) = 0;
    // Makes the changes since the last Update take effect in the hosts.
    virtual void Update() = 0;
    // Removes every wrapper of the format and its installed client files.
    virtual void Uninstall() = 0;
    // The folders the installed wrappers lie in, as the last scan found them, each once;
    // a host must search these to find them. None where the format has no such folders.
    virtual std::vector<std::string> GetWrapperFolders() const { return {}; }
};

// The text after the last '/' of the path.
std::string GetFilename(const std::string& path);
// The same, cut at its last '.', if there is one.
std::string GetRawFilename(const std::string& path);

// The up-to-date rule: the sum of the bytes of a wrapper's executable, the path itself
// when it is a plain file, else the path followed by the executable's part of the bundle.
// 0 when unreadable, so a missing executable never counts as current.
int GetPluginChecksum(const std::string& path, const std::string& executablePart);
