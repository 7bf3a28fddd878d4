#include "platform/core/SystemRoot.h"
#include "platform/folders/FolderLookup.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Platform;

TEST(SystemRoot, SystemFoldersResolveUnderTheRootAndOtherPathsStayAsTheyAre)
{
    Testing::TempHomeAndRoot env;
    EXPECT_EQ(SystemRoot(), env.Root());
    EXPECT_EQ(ResolveSystemPath("/Applications/X.app"), env.Root() + "/Applications/X.app");
    EXPECT_EQ(ResolveSystemPath("/Library/Audio"), env.Root() + "/Library/Audio");
    EXPECT_EQ(ResolveSystemPath("/tmp/a"), "/tmp/a");
    EXPECT_EQ(ResolveSystemPath("/ApplicationsX"), "/ApplicationsX");
}

TEST(FolderLookup, UserAndSystemFoldersWithCreateRules)
{
    Testing::TempHomeAndRoot env;
    // Every account has its support and preferences folders.
    EXPECT_EQ(FindFolder(kUserDomain, kApplicationSupportFolderType, false), env.Home() + "/Library/Application Support");
    EXPECT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, false), env.Home() + "/Library/Preferences");
    // Others exist only when asked to create them.
    EXPECT_EQ(FindFolder(kUserDomain, kAudioComponentsFolderType, false), "");
    EXPECT_EQ(FindFolder(kUserDomain, kAudioComponentsFolderType, true), env.Home() + "/Library/Audio/Plug-Ins/Components");
    EXPECT_EQ(FindFolder(kUserDomain, kAudioComponentsFolderType, false), env.Home() + "/Library/Audio/Plug-Ins/Components");
    rmdir((env.Root() + "/Applications").c_str());
    EXPECT_EQ(FindFolder(kOnSystemDisk, kApplicationsFolderType, false), "");
    mkdir((env.Root() + "/Applications").c_str(), 0755);
    EXPECT_EQ(FindFolder(kOnSystemDisk, kApplicationsFolderType, false), env.Root() + "/Applications");
    EXPECT_EQ(FindFolder(12345, kApplicationsFolderType, true), "");
    EXPECT_EQ(FindFolder(kUserDomain, FourCC("zzzz"), true), "");
}
