#pragma once
// A plug-in manager of one plug-in format (VST 2 = 0, Audio Unit = 1, RTAS = 2, VST3 = 3):
// finds the installed plug-ins and wraps or unwraps them. Main thread.

class IPluginManager {
public:
    virtual ~IPluginManager() = default;
    // Looks for the installed plug-ins (the flag asks for a fresh search of every folder).
    virtual void FindPlugins(bool rescan) = 0;
    virtual int GetPlugCount() const = 0;
    // Whether plug-in i is wrapped.
    virtual bool IsQuorvelped(int i) const = 0;
    // Unwraps plug-in i.
    virtual void DisablePlugin(int i) = 0;
    // Wraps plug-in i.
    virtual void EnablePlugin(int i) = 0;
    // Writes what changed to the hosts' folders.
    virtual void Update() = 0;
    // Removes every wrapper of the format.
    virtual void Uninstall() = 0;
};
