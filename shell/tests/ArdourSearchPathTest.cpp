// Ardour's VST 2 folders in its settings file, on files of a temporary home: what the
// list is, adding the wrappers' folders with every other byte kept, the uninstall's
// taking back exactly what was added, and files that are left alone.
#include "midi/FileSystem.h"
#include "shell/ArdourSearchPath.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace {

using Testing::ReadFile;

// Ardour's default list in its settings file, as Ardour writes it.
const std::string kBuiltIn = "/usr/local/lib64/lxvst:/usr/local/lib/lxvst:/usr/lib64/lxvst:/usr/lib/lxvst:"
                             "/usr/local/lib64/linux_vst:/usr/local/lib/linux_vst:/usr/lib64/linux_vst:"
                             "/usr/lib/linux_vst:/usr/lib/vst:/usr/local/lib/vst";

std::string AsArdourWritesIt(const std::string& lxvstValue)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
           "    <Option name=\"auto-connect-standard-busses\" value=\"1\"/>\n"
           "    <Option name=\"plugin-path-lxvst\" value=\"" + lxvstValue + "\"/>\n"
           "    <Option name=\"plugin-path-vst3\" value=\"\"/>\n"
           "  </Config>\n  <Metadata/>\n</Ardour>\n";
}

class ArdourSearchPathTest : public ::testing::Test {
protected:
    std::string Config() const { return ArdourSearchPath::ConfigFolder(7); }
    std::string Write(const std::string& text) const { return env.Folder().WriteFile("home/.config/ardour7/config", text); }
    std::vector<std::string> Listed() const
    {
        std::string why;
        return ArdourSearchPath(Config()).Folders(why).value_or(std::vector<std::string>{"unreadable: " + why});
    }

    Testing::TempHomeAndRoot env;
    const std::string vst = env.Home() + "/.vst";
};

TEST_F(ArdourSearchPathTest, TheListIsArdoursOwnUntilTheFileSetsItAndSubfoldersAreSearched)
{
    EXPECT_EQ(Config(), env.Home() + "/.config/ardour7");
    EXPECT_EQ(Listed(), ArdourSearchPath::BuiltInFolders()) << "no settings yet";
    Write("<?xml version=\"1.0\"?>\n<Ardour><Config><Option name=\"other\" value=\"x\"/></Config></Ardour>\n");
    EXPECT_EQ(Listed(), ArdourSearchPath::BuiltInFolders());
    Write(AsArdourWritesIt("/a:~/b::/c&amp;d"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"/a", "~/b", "/c&d"}));

    std::string why;
    const auto missing = ArdourSearchPath(Config()).Missing(
        {"/a", "/a/deeper", "/ab", env.Home() + "/b/x", "/c&d", "/elsewhere", "/elsewhere"}, why);
    ASSERT_TRUE(missing) << why;
    EXPECT_EQ(*missing, (std::vector<std::string>{"/ab", "/elsewhere"}));
}

// Each starting file gets the folder added with the rest kept byte for byte, a copy as it
// was beside it, and back exactly as it was after the uninstall.
TEST_F(ArdourSearchPathTest, AddingKeepsEveryOtherByteAndTheUninstallBringsTheFileBack)
{
    const struct {
        const char* name;
        std::string before;  // "" for no file
        std::string after;   // the file once the folder is added ("" to check only the list)
    } cases[] = {
        {"as Ardour writes it", AsArdourWritesIt(kBuiltIn), AsArdourWritesIt(kBuiltIn + ":" + vst)},
        {"a list of the user's", AsArdourWritesIt("/mine"), AsArdourWritesIt("/mine:" + vst)},
        {"without the option",
         "<?xml version=\"1.0\"?>\n<Ardour>\n  <Config>\n    <Option name=\"a\" value=\"1\"/>\n  </Config>\n</Ardour>\n",
         "<?xml version=\"1.0\"?>\n<Ardour>\n  <Config>\n    <Option name=\"plugin-path-lxvst\" value=\"" + kBuiltIn +
             ":" + vst + "\"/>\n    <Option name=\"a\" value=\"1\"/>\n  </Config>\n</Ardour>\n"},
        {"an empty Config", "<Ardour>\n<Config/>\n</Ardour>",
         "<Ardour>\n<Config><Option name=\"plugin-path-lxvst\" value=\"" + kBuiltIn + ":" + vst +
             "\"/></Config>\n</Ardour>"},
        {"quotes of the other kind and entities",
         "<Ardour><Config><Option value='/x&amp;y' name='plugin-path-lxvst'/></Config></Ardour>",
         "<Ardour><Config><Option value='/x&amp;y:" + vst + "' name='plugin-path-lxvst'/></Config></Ardour>"},
        {"no file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileOrDir(env.Home() + "/.config");
        if (!c.before.empty())
            Write(c.before);
        std::string why;
        ASSERT_TRUE(ArdourSearchPath(Config()).Add({vst}, why)) << why;
        EXPECT_EQ(Listed().back(), vst);
        if (!c.after.empty())
            EXPECT_EQ(ReadFile(Config() + "/config"), c.after);
        if (!c.before.empty())
            EXPECT_EQ(ReadFile(Config() + "/config.before-quorvel"), c.before);
        ASSERT_TRUE(ArdourSearchPath(Config()).Add({vst}, why)) << "listed already";
        const std::vector<std::string> listed = Listed();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), vst), 1);

        ASSERT_TRUE(ArdourSearchPath::UndoAll(why)) << why;
        if (c.before.empty())
            EXPECT_FALSE(FileOrDirExists(Config())) << "the folder made for it goes too";
        else
            EXPECT_EQ(ReadFile(Config() + "/config"), c.before);
        EXPECT_FALSE(FileOrDirExists(Config() + "/config.before-quorvel"));
        EXPECT_FALSE(FileOrDirExists(ArdourSearchPath::RecordFile()));
    }
}

// The uninstall takes out only what the setup added: the user's own entries stay, also
// those added since, and a file Ardour wrote anew meanwhile.
TEST_F(ArdourSearchPathTest, TheUninstallLeavesTheUsersOwnEntries)
{
    Write(AsArdourWritesIt("/mine"));
    std::string why;
    ASSERT_TRUE(ArdourSearchPath(Config()).Add({vst, "/mine/sub", "/other"}, why)) << why;
    EXPECT_EQ(Listed(), (std::vector<std::string>{"/mine", vst, "/other"})) << "a folder inside a listed one is searched";
    // Ardour rewrites its file at its exit; the user added a folder in Ardour meanwhile.
    Write(AsArdourWritesIt("/mine:" + vst + ":/other:/later"));
    ASSERT_TRUE(ArdourSearchPath::UndoAll(why)) << why;
    EXPECT_EQ(ReadFile(Config() + "/config"), AsArdourWritesIt("/mine:/later"));

    // A list made by the setup that the user changed since keeps the option.
    DeleteFileOrDir(Config());
    ASSERT_TRUE(ArdourSearchPath(Config()).Add({vst}, why)) << why;
    const std::string made = ReadFile(Config() + "/config");
    Write(made.substr(0, made.find(vst)) + "/later:" + made.substr(made.find(vst)));
    ASSERT_TRUE(ArdourSearchPath::UndoAll(why)) << why;
    EXPECT_EQ(Listed().back(), "/later");
}

// A file that is not plainly Ardour's, or reached through a link, is never written: the
// caller is told why.
TEST_F(ArdourSearchPathTest, FilesItCannotChangeSafelyAreLeftAlone)
{
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"not XML", "<Ardour><Config>", "not Ardour's XML settings file"},
        {"another document", "<Other><Config/></Other>", "not Ardour's XML settings file"},
        {"no Config", "<Ardour><Metadata/></Ardour>", "holds no \"Config\" element"},
        {"the option twice",
         "<Ardour><Config><Option name=\"plugin-path-lxvst\" value=\"/a\"/>"
         "<Option name=\"plugin-path-lxvst\" value=\"/b\"/></Config></Ardour>",
         "laid out in a way"},
    };
    std::string why;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        why.clear();
        EXPECT_FALSE(ArdourSearchPath(Config()).Add({vst}, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(ReadFile(Config() + "/config"), c.text);
        EXPECT_FALSE(FileOrDirExists(ArdourSearchPath::RecordFile()));
    }
    const std::string kept = env.Folder().WriteFile("dotfiles/ardour-config", AsArdourWritesIt("/a"));
    DeleteFileOrDir(Config() + "/config");
    ASSERT_EQ(symlink(kept.c_str(), (Config() + "/config").c_str()), 0);
    EXPECT_FALSE(ArdourSearchPath(Config()).Add({vst}, why));
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_EQ(ReadFile(kept), AsArdourWritesIt("/a"));
}

TEST_F(ArdourSearchPathTest, TheVersionComesFromTheNameElseFromTheNewestSettings)
{
    EXPECT_EQ(ArdourSearchPath::VersionFor("Ardour7"), 7);
    EXPECT_EQ(ArdourSearchPath::VersionFor("Ardour 8.4"), 8);
    EXPECT_EQ(ArdourSearchPath::VersionFor("Ardour"), 0);
    MakeDirectory(env.Home() + "/.config/ardour6");
    MakeDirectory(env.Home() + "/.config/ardour8");
    MakeDirectory(env.Home() + "/.config/ardourX");
    EXPECT_EQ(ArdourSearchPath::VersionFor("Ardour"), 8);
}

} // namespace
