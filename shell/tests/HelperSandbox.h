#pragma once
// A temporary home and system root holding an installed server bundle with the helper
// tool, so that the helper client blesses and reaches a real helper; the helper is
// removed again at the end.
#include "shell/IPluginManager.h"
#include "testing/TempFolder.h"

#include <string>

namespace Testing {

class HelperSandbox {
public:
    HelperSandbox();
    ~HelperSandbox();
    std::string Home() const { return m_Env.Home(); }
    std::string Root() const { return m_Env.Root(); }
    const TempFolder& Folder() const { return m_Env.Folder(); }
    // The server's resources folder inside the root.
    std::string Resources() const;
    // Copies a built file into the root's server resources under the name.
    void ShipResource(const std::string& builtFile, const std::string& name) const;

private:
    TempHomeAndRoot m_Env;
};

// The index of the plug-in of that name in the manager's last scan; -1 when absent.
int IndexOf(const IPluginManager& manager, const std::string& name);

} // namespace Testing
