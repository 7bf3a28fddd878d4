#include "shell/tests/HelperSandbox.h"

#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "shell/Auth.h"

#include <gtest/gtest.h>

namespace Testing {

HelperSandbox::HelperSandbox()
{
    const std::string tools = "/Applications/QuorvelServer.app/Contents/Library/LaunchServices/";
    const std::string built = std::string(QUORVEL_TEST_STAGE_ROOT) + tools + Auth::kHelperLabel;
    MakeDirectory(Root() + tools);
    EXPECT_TRUE(CopyFileOrDir(built, Root() + tools + Auth::kHelperLabel));
    MakeDirectory(Resources());
}

HelperSandbox::~HelperSandbox()
{
    Auth::Uninstall();
}

std::string HelperSandbox::Resources() const
{
    return GetResourcesDirectory();
}

void HelperSandbox::ShipResource(const std::string& builtFile, const std::string& name) const
{
    EXPECT_TRUE(CopyFileOrDir(builtFile, AppendPath(Resources(), name)));
}

int IndexOf(const IPluginManager& manager, const std::string& name)
{
    for (int i = 0; i < manager.GetPlugCount(); ++i)
        if (manager.GetPlugName(i) == name)
            return i;
    return -1;
}

} // namespace Testing
