/*
 * Checks folder lookup, the system root and the runtime folder against real files in temporary
 * directories. Expected paths are built from the temporary home and root, so a case sets up its
 * files and variables first, calls the lookup, then compares paths or file contents. Environment
 * variables are shared by the whole process, so the order of setting, looking up and unsetting
 * them matters. The move out of Library has no call of its own here: a lookup in the user's domain
 * sets it off.
 */
#include "platform/core/RunningSystem.h"
#include "platform/core/RuntimeFolder.h"
#include "platform/core/SystemRoot.h"
#include "platform/folders/FolderLookup.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

using namespace Platform;

TEST(SystemRoot, SystemFoldersResolveUnderTheRootAndOtherPathsStayAsTheyAre)
{
    Testing::TempHomeAndRoot env;
    EXPECT_EQ(SystemRoot(), env.Root());
    EXPECT_EQ(ResolveSystemPath("/Applications/X.app"), env.Root() + "/Applications/X.app");
    EXPECT_EQ(ResolveSystemPath("/Library/Audio"), env.Root() + "/Library/Audio");
    EXPECT_EQ(ResolveSystemPath("/tmp/a"), "/tmp/a");
    // A folder name counts only as a whole: "/ApplicationsX" begins with "/Applications" but has
    // no slash after it, so it stays unchanged.
    EXPECT_EQ(ResolveSystemPath("/ApplicationsX"), "/ApplicationsX");
}

TEST(FolderLookup, UserAndSystemFoldersWithCreateRules)
{
    Testing::TempHomeAndRoot env;
    // Every account has its support and preferences folders, where Linux keeps them.
    EXPECT_EQ(FindFolder(kUserDomain, kApplicationSupportFolderType, false), env.Home() + "/.local/share/quorvel");
    EXPECT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, false), env.Home() + "/.config/quorvel");
    EXPECT_EQ(FindFolder(kUserDomain, kTemporaryFolderType, true), env.Home() + "/.cache/quorvel/TemporaryItems");
    // Others exist only when asked to create them.
    EXPECT_EQ(FindFolder(kUserDomain, kAudioComponentsFolderType, false), "");
    // Creating makes each missing level on the way down, which is why the same lookup with create
    // false succeeds right after.
    EXPECT_EQ(FindFolder(kUserDomain, kAudioComponentsFolderType, true), env.Home() + "/Library/Audio/Plug-Ins/Components");
    EXPECT_EQ(FindFolder(kUserDomain, kAudioComponentsFolderType, false), env.Home() + "/Library/Audio/Plug-Ins/Components");
    // rmdir removes only an empty folder, so nothing may be put into Applications before this. No
    // folder of the system disk is made without create, hence the empty answer that follows.
    rmdir((env.Root() + "/Applications").c_str());
    EXPECT_EQ(FindFolder(kOnSystemDisk, kApplicationsFolderType, false), "");
    mkdir((env.Root() + "/Applications").c_str(), 0755);
    EXPECT_EQ(FindFolder(kOnSystemDisk, kApplicationsFolderType, false), env.Root() + "/Applications");
    // An unknown domain, and below it an unknown type in a known domain, give an empty path before
    // anything is made, even with create set.
    EXPECT_EQ(FindFolder(12345, kApplicationsFolderType, true), "");
    EXPECT_EQ(FindFolder(kUserDomain, FourCC("zzzz"), true), "");
}

TEST(FolderLookup, XdgVariablesPlaceTheUsersFilesAndRelativeOnesAreIgnored)
{
    Testing::TempHomeAndRoot env;
    const std::string config = env.Folder() / "config", data = env.Folder() / "data", cache = env.Folder() / "cache";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The value does not start with a slash, so the cache folder falls back to .cache under the
    // home folder, while the two absolute values are used as given.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    // Neither folder exists yet and create is false; preferences and application support are made
    // on demand all the same.
    EXPECT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, false), config + "/quorvel");
    EXPECT_EQ(FindFolder(kUserDomain, kApplicationSupportFolderType, false), data + "/quorvel");
    EXPECT_EQ(FindFolder(kUserDomain, kTemporaryFolderType, true), env.Home() + "/.cache/quorvel/TemporaryItems");
    // The variable is read again at each lookup, so the new value counts at once, although a
    // temporary folder was already made under .cache.
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_EQ(FindFolder(kUserDomain, kTemporaryFolderType, true), cache + "/quorvel/TemporaryItems");
    // Left set, these would send the lookups of later tests in this process to this test's
    // folders.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
}

TEST(FolderLookup, TheSystemsFilesUnderLibraryMoveOverOnceAndAConflictLosesNeitherFile)
{
    Testing::TempHomeAndRoot env;
    const Testing::TempFolder& f = env.Folder();
    f.WriteFile("home/Library/Preferences/Quorvel Server Preferences", "old prefs");
    // Both sides have "Quorvel Omnivale" and "Mappings", so neither folder can be renamed whole.
    // The move goes down into each and takes a.xml by itself, to lie beside b.xml.
    f.WriteFile("home/Library/Application Support/Haldmere/Quorvel Omnivale/Mappings/a.xml", "a");
    // The new folder gets a file of this name too; the rename refuses to replace it, so each side
    // keeps its own.
    f.WriteFile("home/Library/Application Support/Haldmere/Quorvel Omnivale/QuorvelClients.ini", "library ini");
    f.WriteFile("home/Library/Caches/TemporaryItems/AUQuorvelClientRestemp.rsrc", "t");
    f.WriteFile("home/Library/Audio/Plug-Ins/Components/x", "stays");
    // Already there under the new folder: a file of the same name and a folder to merge into.
    f.WriteFile("home/.local/share/quorvel/Haldmere/Quorvel Omnivale/QuorvelClients.ini", "new ini");
    f.WriteFile("home/.local/share/quorvel/Haldmere/Quorvel Omnivale/Mappings/b.xml", "b");
    // A file where the old side has a folder.
    f.WriteFile("home/Library/Application Support/Haldmere/Quorvel Omnivale/Clash/inner", "inner");
    // The rename fails because the name is taken, and the target cannot be opened as a folder, so
    // the move leaves both the file and the old folder with its contents.
    f.WriteFile("home/.local/share/quorvel/Haldmere/Quorvel Omnivale/Clash", "file");
    // Other programs' files in the same folders, the maker's other products among them.
    const std::vector<std::string> others = {
        "Library/Preferences/com.other.plist",
        "Library/Preferences/Quorvel Server Preferences Backup",
        "Library/Application Support/Other/data",
        "Library/Application Support/Haldmere/Other Product/settings",
        "Library/Caches/other/cache",
        "Library/Caches/TemporaryItems/other-temp",
    };
    for (const std::string& other : others)
        f.WriteFile("home/" + other, "another program's");

    // One lookup of any type in the user's domain works through the whole list of old files, so
    // asking for the preferences also moves the support and temporary files checked below.
    EXPECT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, false), env.Home() + "/.config/quorvel");

    const std::string support = env.Home() + "/.local/share/quorvel/Haldmere/Quorvel Omnivale/";
    const std::string oldSupport = env.Home() + "/Library/Application Support/Haldmere/Quorvel Omnivale/";
    struct Expect {
        std::string path, contents;
    };
    // A file that moved is listed at its new path, one that stayed at its old path.
    // QuorvelClients.ini is listed twice, with different contents, because neither copy may win.
    std::vector<Expect> expected = {
        {env.Home() + "/.config/quorvel/Quorvel Server Preferences", "old prefs"},
        {support + "Mappings/a.xml", "a"},
        {support + "Mappings/b.xml", "b"},
        {support + "QuorvelClients.ini", "new ini"},
        {oldSupport + "QuorvelClients.ini", "library ini"},
        {env.Home() + "/.cache/quorvel/TemporaryItems/AUQuorvelClientRestemp.rsrc", "t"},
        {support + "Clash", "file"},
        {oldSupport + "Clash/inner", "inner"},
        {env.Home() + "/Library/Audio/Plug-Ins/Components/x", "stays"},
    };
    for (const std::string& other : others)
        expected.push_back({env.Home() + "/" + other, "another program's"});
    for (const Expect& e : expected)
        EXPECT_EQ(Testing::ReadFile(e.path), e.contents) << e.path;
    for (const char* folder : {"/.config/quorvel", "/.local/share/quorvel", "/.cache/quorvel/TemporaryItems"})
        for (const char* name : {"com.other.plist", "Other", "Other Product", "other", "other-temp"})
            EXPECT_FALSE(std::filesystem::exists(env.Home() + folder + "/" + name)) << folder << "/" << name;
    struct stat st{};
    // Mappings held only a.xml, so it is empty after the move and is removed. Its parent stays,
    // since QuorvelClients.ini and Clash are still in it.
    EXPECT_NE(stat((oldSupport + "Mappings").c_str(), &st), 0) << "emptied folders go";

    // Later lookups leave what the user has in the new folders alone.
    f.WriteFile("home/.config/quorvel/Quorvel Server Preferences", "newer prefs");
    // The move runs again here. The preferences file is no longer at its old place, so its entry
    // is skipped; the support folder is still there, and its conflicts end as they did the first
    // time.
    FindFolder(kUserDomain, kApplicationSupportFolderType, false);
    EXPECT_EQ(Testing::ReadFile(env.Home() + "/.config/quorvel/Quorvel Server Preferences"), "newer prefs");
    EXPECT_EQ(Testing::ReadFile(oldSupport + "QuorvelClients.ini"), "library ini");
}

TEST(FolderLookup, FoldersUnderLibraryThatTheMoveEmptiedGoAndLinksAreNotFollowed)
{
    Testing::TempHomeAndRoot env;
    const Testing::TempFolder& f = env.Folder();
    // Nothing of this name exists on the new side, so the folder moves whole with one rename.
    // Haldmere and then Application Support are left empty and are removed in turn.
    f.WriteFile("home/Library/Application Support/Haldmere/Quorvel Omnivale/MidiClient.ini", "ini");
    f.WriteFile("home/Library/Preferences/Quorvel Server Preferences", "prefs");
    // A folder reached through a link lies elsewhere: not the user's old folder.
    f.WriteFile("elsewhere/AUQuorvelClientRestemp.rsrc", "not moved");
    std::filesystem::create_directories(env.Home() + "/Library/Caches");
    // The plain existence check sees the file through this link, so the move is attempted. It then
    // opens each folder of the path without following links, stops at TemporaryItems and gives up.
    std::filesystem::create_directory_symlink(f / "elsewhere", env.Home() + "/Library/Caches/TemporaryItems");

    FindFolder(kUserDomain, kPreferencesFolderType, false);
    EXPECT_EQ(Testing::ReadFile(Testing::UserSupportFolder(env.Home()) + "MidiClient.ini"), "ini");
    EXPECT_EQ(Testing::ReadFile(Testing::UserPreferencesFile(env.Home())), "prefs");
    EXPECT_FALSE(std::filesystem::exists(env.Home() + "/Library/Application Support"));
    EXPECT_FALSE(std::filesystem::exists(env.Home() + "/Library/Preferences"));
    EXPECT_EQ(Testing::ReadFile(f / "elsewhere/AUQuorvelClientRestemp.rsrc"), "not moved");
    EXPECT_TRUE(std::filesystem::is_symlink(env.Home() + "/Library/Caches/TemporaryItems"));
    // Removal climbs from the innermost folder and ends at the first that still holds something.
    // Library holds Caches, so it stays.
    EXPECT_TRUE(std::filesystem::exists(env.Home() + "/Library")) << "the caches' link is still in it";
}

// A wrapper in a host started from the desktop has no QUORVEL_ROOT and lies outside the
// system: the running server's record in the user's runtime folder names the root.
TEST(SystemRoot, WithoutAVariableTheRunningServersRecordNamesTheRoot)
{
    Testing::TempHomeAndRoot env;
    unsetenv("QUORVEL_ROOT");
    const std::string runtime = env.Folder() / "runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string built = env.Folder() / "build/root";
    std::filesystem::create_directories(built + "/Applications/QuorvelServer.app");

    // The message about a missing root comes only once, so the first lookup without a variable is
    // captured here, before any record exists, and judged at the end.
    testing::internal::CaptureStderr();
    const std::string installed = SystemRoot();
    const std::string told = testing::internal::GetCapturedStderr();
    {
        // The record lasts as long as this block. It is given a trailing slash, which the root
        // must come back without, or joined paths would hold two.
        RunningSystemRecord record(built + "/");
        EXPECT_EQ(SystemRoot(), built);
        EXPECT_EQ(ResolveSystemPath("/Applications/X"), built + "/Applications/X");
    }
    EXPECT_EQ(SystemRoot(), installed) << "the record goes with its server";

    // A record of a process that is gone, or no record at all, names nothing.
    const std::string path = RunningSystemRecordPath();
    // rfind from position 0 tests for a prefix. It is an assertion because the lines below
    // overwrite this file, which must lie in the temporary runtime folder.
    ASSERT_EQ(path.rfind(runtime + "/quorvel/server", 0), 0u) << path;
    // A record holds a process number on its first line and the root on its second. 999999999 is
    // above the highest number Linux gives a process, "junk" has no second line, and the last root
    // is not absolute.
    for (const std::string& text : std::vector<std::string>{"999999999\n" + built + "\n", "junk", "1\nrelative\n"}) {
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // the record is read.
        std::ofstream(path) << text;
        EXPECT_EQ(RunningSystemRoot(), "") << text;
    }
    // A runtime folder others may write to is not trusted.
    std::ofstream(path) << std::to_string(getpid()) + "\n" + built + "\n";
    // This process is alive, so the record is accepted. That shows the refusal after the chmod
    // comes from the folder's mode and not from the record.
    EXPECT_EQ(RunningSystemRoot(), built);
    chmod((runtime + "/quorvel").c_str(), 0777);
    EXPECT_EQ(UserRuntimeFolder(), "");
    EXPECT_EQ(RunningSystemRoot(), "");
    unsetenv("XDG_RUNTIME_DIR");

    // Nothing found: said once on stderr (unless this machine has the system installed).
    if (!std::filesystem::exists(installed + "/Applications/QuorvelServer.app")) {
        EXPECT_NE(told.find("QUORVEL_ROOT is not set"), std::string::npos) << told;
        testing::internal::CaptureStderr();
        SystemRoot();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(RuntimeFolder, OnlyARealDirectoryOfThisUsersThatNobodyElseMayEnterIsPrivate)
{
    Testing::TempFolder temp;
    const std::string folder = temp / "folder";
    // A folder of exactly that mode, whatever the umask.
    const auto makeFolder = [](const std::string& path, mode_t mode) {
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), mode);
    };
    // The makers run later, in the loop, once the previous case is cleared away. makeFolder
    // returns nothing, so the comma supplies the true. In 0701 and 0740 a single bit for others or
    // the group is enough to fail.
    const struct {
        const char* what;
        std::function<bool()> make;  // false: cannot be made here
        bool isPrivate;
    } cases[] = {
        {"mode 0700", [&] { return makeFolder(folder, 0700), true; }, true},
        {"others may enter", [&] { return makeFolder(folder, 0701), true; }, false},
        {"the group may read", [&] { return makeFolder(folder, 0740), true; }, false},
        {"another user's", [&] { return makeFolder(folder, 0700), chown(folder.c_str(), geteuid() + 1, -1) == 0; },
         false},
        {"a link to a private folder",
         [&] { return makeFolder(temp / "real", 0700), symlink("real", folder.c_str()) == 0; }, false},
        {"a file", [&] { return std::ofstream(folder).good(); }, false},
        {"missing", [] { return true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and not what it points to, so "real" needs a removal of
        // its own. The "missing" case relies on this clearing.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(temp / "real");
        // Giving a folder to another user needs privileges. Without them chown fails, the maker
        // returns false and the case is passed over.
        if (c.make()) {
            EXPECT_EQ(IsPrivateFolder(folder), c.isPrivate);
        }
    }
}
