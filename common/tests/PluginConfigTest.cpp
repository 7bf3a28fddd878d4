/*
 * Tests a configuration kept as a text file of bracketed names, each followed by a path line, with
 * one table for plain and one for 64 entries. A config must first load its file; after that a set
 * or remove rewrites the whole file. Before a successful load, and after an uninstall, changes are
 * refused. The tests use real files in a temporary folder and compare the text on disk as well as
 * the lookups.
 */
#include "common/PluginConfig.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using Testing::ReadFile;
using Testing::TempFolder;

namespace {

class PluginConfigTest : public testing::Test {
protected:
    // Goes through the disk, so the text passes the real reader; a file from an earlier call is
    // replaced.
    std::unique_ptr<CPluginConfig> LoadFile(const std::string& contents)
    {
        m_Dir.WriteFile("QuorvelClients.ini", contents);
        return CreatePluginConfig(Ini());
    }
    std::string Ini() const { return m_Dir / "QuorvelClients.ini"; }
    // Directory order is unspecified, so comparing the result with a fixed list is dependable for
    // a single entry only.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder m_Dir;
};

} // namespace

// A 64 entry is written with 64 after its name, so a plain Synth64 would read back as the 64 entry
// of Synth; the "; plain" mark prevents that. Names are sorted within their table, the plain table
// first.
TEST_F(PluginConfigTest, SavesBothTablesInNameOrderAndReadsThemBack)
{
    auto config = CreatePluginConfig(Ini());
    ASSERT_TRUE(config->SetPluginData(false, "Zeta", "/p/Zeta.vst"));
    ASSERT_TRUE(config->SetPluginData(true, "Alpha", "/p64/Alpha.vst"));
    ASSERT_TRUE(config->SetPluginData(false, "Synth64", "/p/Synth64.vst"));
    ASSERT_TRUE(config->SetPluginData(false, "Alpha", "/p/Alpha.vst"));
    EXPECT_EQ(ReadFile(Ini()),
              "[Alpha]\n/p/Alpha.vst\n\n"
              "[Synth64] ; plain\n/p/Synth64.vst\n\n"
              "[Zeta]\n/p/Zeta.vst\n\n"
              "[Alpha64]\n/p64/Alpha.vst\n\n");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"QuorvelClients.ini"}) << "no temporary file left behind";

    auto back = CreatePluginConfig(Ini());
    EXPECT_EQ(back->FindPluginData(false, "Alpha"), "/p/Alpha.vst");
    EXPECT_EQ(back->FindPluginData(true, "Alpha"), "/p64/Alpha.vst");
    EXPECT_EQ(back->FindPluginData(false, "Zeta"), "/p/Zeta.vst");
    EXPECT_EQ(back->FindPluginData(false, "Synth64"), "/p/Synth64.vst") << "a plain name ending in 64 stays plain";
    EXPECT_EQ(back->FindPluginData(true, "Synth"), std::nullopt);
    EXPECT_EQ(back->FindPluginData(true, "Zeta"), std::nullopt);
}

TEST_F(PluginConfigTest, ReadsWhatIsInTheFile)
{
    // 705 characters: the path must come back whole, and the section after it must still be found.
    const std::string longPath = "/" + std::string(700, 'p') + ".vst";
    struct Case {
        std::string contents;
        bool is64;
        std::string name;
        // No entry and an empty path are different results: [Last] at the end of the file has no
        // path line and gives nullopt, while [Empty] followed by an empty line gives an empty
        // string.
        std::optional<std::string> path;
    } cases[] = {
        {"[Synth64]\n/x/Synth.vst\n", true, "Synth", "/x/Synth.vst"},           // a 64 entry
        {"[Synth64]\n/x/Synth.vst\n", false, "Synth64", std::nullopt},
        {"[Synth64] ; plain\n/x/S.vst\n", false, "Synth64", "/x/S.vst"},
        {"[A]\n/path/a.vst", false, "A", "/path/a.vst"},                         // no final line feed
        {"junk\nmore junk [A]\n/a\n", false, "A", "/a"},                         // text before a section
        {"[a]b]\n/ab\n", false, "a]b", "/ab"},                                   // the last bracket closes
        {"[NoClose\n/nc\n", false, "NoClose", "/nc"},
        {"[A]\n/a\n\n[Last]\n", false, "Last", std::nullopt},                    // no path line
        {"[Long]\n" + longPath + "\n[B]\n/b\n", false, "Long", longPath},
        {"[Long]\n" + longPath + "\n[B]\n/b\n", false, "B", "/b"},
        {"[A]\n/one\n[A]\n/two\n", false, "A", "/two"},                          // a later entry replaces
        {"[Empty]\n\n", false, "Empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadFile(c.contents)->FindPluginData(c.is64, c.name), c.path) << c.contents;
}

TEST_F(PluginConfigTest, SettingAnExistingNameRewritesTheFileInOrder)
{
    // The text starts out of order and without its final blank line, so the result shows a file
    // written anew, not patched.
    auto config = LoadFile("[b]\n/b\n\n[a]\n/a\n");
    ASSERT_TRUE(config->SetPluginData(false, "b", "/b2"));
    EXPECT_EQ(ReadFile(Ini()), "[a]\n/a\n\n[b]\n/b2\n\n");
    ASSERT_TRUE(config->RemovePlugin(false, "a"));
    // Removing a name that is not there counts as success.
    EXPECT_TRUE(config->RemovePlugin(true, "missing"));
    EXPECT_EQ(ReadFile(Ini()), "[b]\n/b2\n\n");
}

TEST_F(PluginConfigTest, ANameOrPathWithALineFeedIsRefused)
{
    auto config = LoadFile("[a]\n/a\n\n");
    // Written out, this name would give the lines [b], /evil, an empty one, [c] and /b: two
    // entries, one with a path that was never set as such.
    EXPECT_FALSE(config->SetPluginData(false, "b]\n/evil\n\n[c", "/b"));
    EXPECT_FALSE(config->SetPluginData(false, "b", "/b\n[c]\n/evil"));
    // No result is looked at here, so the lookup after it has to show that the entry was refused.
    config->LoadPluginData(false, "d\n", "/d");
    EXPECT_EQ(config->FindPluginData(false, "d\n"), std::nullopt);
    EXPECT_EQ(ReadFile(Ini()), "[a]\n/a\n\n");
}

TEST_F(PluginConfigTest, AMissingFileIsCreatedEmpty)
{
    auto config = CreatePluginConfig(Ini());
    EXPECT_TRUE(FileExists(Ini()));
    EXPECT_EQ(ReadFile(Ini()), "");
    EXPECT_EQ(config->FindPluginData(false, "A"), std::nullopt);
}

TEST_F(PluginConfigTest, AFileThatCannotBeCreatedLeavesItUnloaded)
{
    const std::string ini = m_Dir / "missing/QuorvelClients.ini";
    CPluginConfig config;
    EXPECT_FALSE(config.Load(ini));
    // After the failed load no call may add an entry or create the file.
    config.LoadPluginData(false, "A", "/a");
    EXPECT_EQ(config.FindPluginData(false, "A"), std::nullopt);
    EXPECT_FALSE(config.SetPluginData(false, "B", "/b"));
    EXPECT_FALSE(config.RemovePlugin(false, "A"));
    EXPECT_FALSE(config.Save());
    EXPECT_FALSE(config.Uninstall());
    EXPECT_FALSE(FileOrDirExists(ini));
}

TEST_F(PluginConfigTest, AFolderOrAnUnreadableFileIsNeverEmptiedOrDeleted)
{
    const std::string folder = m_Dir / "folder.ini";
    m_Dir.WriteFile("folder.ini/keep", "x");
    CPluginConfig onFolder;
    EXPECT_FALSE(onFolder.Load(folder));
    EXPECT_FALSE(onFolder.Uninstall());
    EXPECT_TRUE(FileExists(folder + "/keep"));

    const std::string locked = m_Dir.WriteFile("locked.ini", "[a]\n/a\n");
    // Write permission stays, so a load that took the unreadable file for a missing one could
    // empty it, which the comparison at the end would show.
    chmod(locked.c_str(), 0200);
    CPluginConfig onLocked;
    const bool loaded = onLocked.Load(locked);
    EXPECT_EQ(loaded, geteuid() == 0) << "only the superuser reads it";
    chmod(locked.c_str(), 0600);
    EXPECT_EQ(ReadFile(locked), "[a]\n/a\n");
}

TEST_F(PluginConfigTest, ASaveThatCannotOpenTheFileThrows)
{
    const std::string folder = m_Dir / "support";
    MakeDirectory(folder);
    auto config = CreatePluginConfig(folder + "/QuorvelClients.ini");
    // The config is loaded by now, so this is a failure to write and comes as an exception, unlike
    // refused input or an unloaded config, where SetPluginData returns false.
    DeleteFileOrDir(folder);
    try {
        config->SetPluginData(false, "A", "/a");
        FAIL() << "no exception";
    } catch (const GeneralError& e) {
        EXPECT_EQ(std::string(e.what()), "unable to write file: " + folder + "/QuorvelClients.ini");
    }
}

TEST_F(PluginConfigTest, UninstallDeletesTheFile)
{
    auto config = LoadFile("[a]\n/a\n");
    EXPECT_TRUE(config->Uninstall());
    EXPECT_FALSE(FileOrDirExists(Ini()));
    EXPECT_EQ(config->FindPluginData(false, "a"), std::nullopt);
    // Uninstall leaves the config unloaded, so a later set cannot bring the deleted file back.
    EXPECT_FALSE(config->SetPluginData(false, "a", "/a"));
    EXPECT_FALSE(FileOrDirExists(Ini()));
    EXPECT_FALSE(config->Uninstall());
}
