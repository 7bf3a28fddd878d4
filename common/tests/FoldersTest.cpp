/*
 * Checks the paths the programs use for their folders, files and machine-wide names. Most tests
 * first create a temporary home and root, so that lookups resolve there and not in the real user's
 * folders, and then compare complete paths. Some results depend on folders that exist or on
 * environment variables, so the order of setup and checks matters within a test.
 */
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

TEST(Folders, EveryPathInATemporaryHomeAndRoot)
{
    Testing::TempHomeAndRoot env;
    const std::string home = env.Home(), root = env.Root();
    // Both folders must exist before the checks: a lookup that finds none gives only the suffix,
    // such as "/QuorvelServer.app".
    mkdir((root + "/Applications").c_str(), 0755);
    MakeDirectory(root + "/Library/Application Support");

    const std::string support = Testing::UserSupportFolder(home);
    EXPECT_EQ(GetUserSupportDir(), support);
    EXPECT_EQ(GetUserQuorvelDir(), support + "Mappings");
    EXPECT_EQ(GetUserQuorvelInstanceDir(), support + "Mappings/Instances");
    EXPECT_EQ(GetVSTWrapperIniFile(), support + "QuorvelClients.ini");
    EXPECT_EQ(GetServerExecutable(), root + "/Applications/QuorvelServer.app");
    EXPECT_EQ(GetServerDirectory(), root + "/Applications");
    EXPECT_EQ(GetResourcesDirectory(), root + "/Applications/QuorvelServer.app/Contents/Resources");
    EXPECT_EQ(GetHUDResourcesDirectory(), GetResourcesDirectory());
    EXPECT_EQ(GetSystemQuorvelDir(), GetResourcesDirectory() + "/Mappings");
    EXPECT_EQ(GetProToolsDirectory(), root + "/Library/Application Support/Digidesign/");
    // Has to come before MakeUserAUDirectory, which creates the folder and so changes this answer.
    EXPECT_EQ(GetUserAUDirectory(), "") << "made only when an Audio Unit is wrapped";
    EXPECT_EQ(MakeUserAUDirectory(), home + "/Library/Audio/Plug-Ins/Components");
    EXPECT_TRUE(DirectoryExists(GetUserAUDirectory()));
    // Asking to make the folder a second time gives the same path.
    EXPECT_EQ(GetUserAUDirectory(), MakeUserAUDirectory());
    // VST 2 and VST3 plug-ins lie where Linux hosts look.
    EXPECT_EQ(GetUserVSTDirectory(), home + "/.vst");
    EXPECT_EQ(GetSystemVSTDirectory(), root + "/usr/lib/vst");
    EXPECT_EQ(GetLinuxVSTDirectories(), (std::vector<std::string>{root + "/usr/lib/vst", home + "/.vst",
                                                                  root + "/usr/local/lib/vst", root + "/usr/lib/lxvst"}));
    EXPECT_EQ(GetLinuxVST3Directories(),
              (std::vector<std::string>{home + "/.vst3", root + "/usr/lib/vst3", root + "/usr/local/lib/vst3"}));
    EXPECT_EQ(GetTempDirectory(), home + "/.cache/quorvel/TemporaryItems");
}

TEST(Folders, MachineWideNamesAreTheSystemsOwnUnlessATestRunSetsItsNamespace)
{
    const char* saved = std::getenv("QUORVEL_TEST_NAMESPACE");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv or
    // unsetenv.
    const std::string restore = saved ? saved : "";
    unsetenv("QUORVEL_TEST_NAMESPACE");
    EXPECT_EQ(GetHostMemoryName(), "QuorvelServer");
    EXPECT_EQ(GetClientLockName(), "HaldmereQuorvelClient");

    setenv("QUORVEL_TEST_NAMESPACE", "t42", 1);
    EXPECT_EQ(GetHostMemoryName(), "QuorvelServer.t42.");
    EXPECT_EQ(GetClientLockName(), "HaldmereQuorvelClient.t42");

    // A setting that is not a short tag is hashed to one: six letters and digits.
    setenv("QUORVEL_TEST_NAMESPACE", "/some/build/dir:1234", 1);
    const std::string stem = GetHostMemoryName();
    // The hashed tag stands between the two dots, as "t42" does above: 15 characters and 6 make
    // 21.
    EXPECT_EQ(stem.size(), std::string("QuorvelServer..").size() + 6) << stem;
    EXPECT_EQ(stem.find('/'), std::string::npos);

    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was unset is unset again, not left empty.
    if (saved)
        setenv("QUORVEL_TEST_NAMESPACE", restore.c_str(), 1);
    else
        unsetenv("QUORVEL_TEST_NAMESPACE");
}

TEST(Folders, AFailedLookupLeavesTheSuffix)
{
    Testing::TempHomeAndRoot env;
    // No Applications or Application Support folder under this root: the lookups fail.
    std::filesystem::remove_all(env.Root());
    // The root itself is made again, but empty, so only the folders inside it are missing.
    std::filesystem::create_directories(env.Root());
    EXPECT_EQ(GetServerExecutable(), "/QuorvelServer.app");
    EXPECT_EQ(GetProToolsDirectory(), "/Digidesign/");
    EXPECT_EQ(GetMacFolder(0, 0x61707073, 0), "");
}

TEST(Folders, ANonAsciiHomeKeepsItsPaths)
{
    Testing::TempHomeAndRoot env;
    // The two escaped bytes are one UTF-8 letter; the second escape ends at "r", which is no
    // hexadecimal digit.
    const std::string home = env.Home() + "/J\xC3\xB6rg";
    MakeDirectory(home);
    // Set after env, whose own home folder is the parent of this one.
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(GetUserSupportDir(), Testing::UserSupportFolder(home));
}

TEST(Folders, GetDirListsEveryEntryOrReportsTheError)
{
    Testing::TempFolder dir;
    dir.WriteFile("a", "");
    std::vector<std::string> names;
    EXPECT_EQ(GetDir(dir.Path(), names), 0);
    // Directory entries come in no fixed order, so they are sorted before comparing; "." and ".."
    // are part of the list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a"}));
    std::vector<std::string> none;
    EXPECT_NE(GetDir(dir / "missing", none), 0);
    // A failed listing must add no names.
    EXPECT_TRUE(none.empty());
}
