// The VST 2 and VST3 plug-in managers on real plug-in files in a temporary home and
// system root, changing them through the real helper tool.
#include "common/Folders.h"
#include "common/PluginConfig.h"
#include "midi/FileSystem.h"
#include "platform/ui/Alert.h"
#include "shell/Auth.h"
#include "shell/CubasePluginManager.h"
#include "shell/PluginFinder.h"
#include "shell/VSTPluginManager.h"
#include "shell/tests/HelperSandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

using Testing::IndexOf;
using Testing::ReadFile;

namespace {

std::vector<std::string> Names(const IPluginManager& manager)
{
    std::vector<std::string> names;
    for (int i = 0; i < manager.GetPlugCount(); ++i)
        names.push_back(manager.GetPlugName(i));
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> IniEntry(const std::string& name)
{
    return CreatePluginConfig(GetVSTWrapperIniFile())->FindPluginData(false, name);
}

TEST(PluginFinder, RawNamesAndWhatIsListed)
{
    EXPECT_EQ(GetRawFilename("/a/b.c/Plug"), "Plug");
    EXPECT_EQ(GetRawFilename("/a/Foo.Bar.vst"), "Foo.Bar");
    EXPECT_EQ(GetRawFilename("Foo"), "Foo");

    Testing::TempFolder folder;
    for (const char* file : {"a/Good.so", "a/Upper.SO", "a/quorvelserverengine.so", "a/DIGIREWIRE x.so", "a/pm_dll.so",
                             "a/readme.txt", "Bundle.so/inner/Hidden.so", "elsewhere/Real.so"})
        folder.WriteFile(file, "x");
    PluginFinder finder(folder.Path(), "so");
    std::vector<std::string> found = finder.found;
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{folder / "Bundle.so", folder / "a/Good.so", folder / "a/Upper.SO",
                                               folder / "elsewhere/Real.so"}));
}

// Plug-ins and folders of plug-ins linked into a plug-in folder are found; a folder is
// entered once, so loops of links end.
TEST(PluginFinder, LinksAreFollowedAndLoopsEnd)
{
    Testing::TempFolder folder;
    for (const char* file : {"outside/Real.so", "outside/Bundle.vst3/Contents/x", "outside/Folder/Deep.so",
                             "outside/Folder/Deep.vst3/Contents/x", "scan/sub/Plain.so"})
        folder.WriteFile(file, "x");
    const std::string scan = folder / "scan";
    const std::pair<std::string, std::string> links[] = {
        {folder / "outside/Real.so", scan + "/Link.so"},
        {folder / "outside/Bundle.vst3", scan + "/Linked.vst3"},
        {folder / "outside/Folder", scan + "/more"},
        {scan, scan + "/sub/loop"},
        {"..", scan + "/sub/up"},
        {"../Folder", folder / "outside/Folder/back"},
        {"Dangling.so", scan + "/Dangling.so"},
    };
    for (const auto& [target, link] : links)
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    auto found = [&](const char* extension) {
        std::vector<std::string> paths = PluginFinder(scan, extension).found;
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(found("so"), (std::vector<std::string>{scan + "/Link.so", scan + "/more/Deep.so", scan + "/sub/Plain.so"}));
    EXPECT_EQ(found("vst3"), (std::vector<std::string>{scan + "/Linked.vst3", scan + "/more/Deep.vst3"}));
}

class VSTManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        shipped = box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/VSTQuorvelClient.so",
                                         "wrapper v2");
        system = GetSystemVSTDirectory();
        foo = box.Folder().WriteFile("root/usr/lib/vst/Foo.so", "real foo");
        MakeDirectory(GetDirectory(GetVSTWrapperIniFile()));
    }
    Testing::HelperSandbox box;
    std::string shipped, system, foo;
};

TEST_F(VSTManager, WrapsAPluginBesideItAndRecordsItsTarget)
{
    VSTPluginManager manager;
    manager.FindPlugins(true);
    ASSERT_EQ(Names(manager), (std::vector<std::string>{"Foo"}));
    const int i = IndexOf(manager, "Foo");
    EXPECT_EQ(manager.GetType(), 0);
    EXPECT_FALSE(manager.IsQuorvelled(i));

    ASSERT_TRUE(manager.EnablePlugin(i));
    const std::string wrapper = system + "/Foo (Quorvel).so";
    EXPECT_EQ(ReadFile(wrapper), "wrapper v2");
    EXPECT_EQ(IniEntry("Foo (Quorvel).so"), foo);
    EXPECT_FALSE(manager.IsQuorvelled(i)) << "the lists change only with a scan";
    EXPECT_TRUE(manager.EnablePlugin(i)) << "already wrapped";

    manager.FindPlugins(false);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Foo"})) << "the wrapper is not a plug-in to wrap";
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Foo")));

    EXPECT_TRUE(manager.DisablePlugin(IndexOf(manager, "Foo")));
    EXPECT_FALSE(FileOrDirExists(wrapper));
    EXPECT_FALSE(IniEntry("Foo (Quorvel).so"));
    EXPECT_FALSE(manager.DisablePlugin(IndexOf(manager, "Foo")));
    EXPECT_EQ(ReadFile(foo), "real foo");
}

TEST_F(VSTManager, ACheckingScanUpgradesWrappersAndRemovesThoseThatLostTheirPlugin)
{
    const std::string user = GetUserVSTDirectory();
    const std::string old = box.Folder().WriteFile("root/usr/lib/vst/Foo (Quorvel).so", "wrapper v1");
    const std::string lost = box.Folder().WriteFile("home/.vst/Gone (Quorvel).so", "wrapper v2");
    const std::string stray = box.Folder().WriteFile("home/.vst/Stray (Quorvel).so", "wrapper v2");
    {
        auto ini = CreatePluginConfig(GetVSTWrapperIniFile());
        ini->SetPluginData(false, "Foo (Quorvel).so", foo);
        ini->SetPluginData(false, "Gone (Quorvel).so", user + "/Gone.so");
    }
    VSTPluginManager manager;
    manager.FindPlugins(true);
    EXPECT_EQ(ReadFile(old), "wrapper v2") << "upgraded to the shipped wrapper";
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Foo")));
    EXPECT_FALSE(FileOrDirExists(lost));
    EXPECT_FALSE(FileOrDirExists(stray));
    EXPECT_FALSE(IniEntry("Gone (Quorvel).so"));
    EXPECT_EQ(IniEntry("Foo (Quorvel).so"), foo);
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());
}

// A wrapper that lost its plug-in and cannot be removed because the helper tool does not
// start: the user is told that, not that the wrapper is in use.
TEST_F(VSTManager, AHelperThatDoesNotStartIsNamedAsTheCause)
{
    const std::string lost = box.Folder().WriteFile("home/.vst/Gone (Quorvel).so", "wrapper v2");
    CreatePluginConfig(GetVSTWrapperIniFile())->SetPluginData(false, "Gone (Quorvel).so", "/nowhere/Gone.so");
    Auth::Uninstall();
    ASSERT_TRUE(DeleteFileOrDir(box.Root() + "/Applications/QuorvelServer.app/Contents/Library/LaunchServices"));
    Platform::TakeShownAlerts();
    VSTPluginManager manager;
    manager.FindPlugins(true);
    const std::vector<Platform::AlertRequest> shown = Platform::TakeShownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.rfind("Quorvel cannot find the target plug-in for \"Gone (Quorvel).so\"", 0), 0u);
    EXPECT_NE(shown[0].message.find("It could not be deleted: the plug-in helper tool could not be started"),
              std::string::npos)
        << shown[0].message;
    EXPECT_EQ(shown[0].message.find("in use"), std::string::npos) << shown[0].message;
    EXPECT_TRUE(FileOrDirExists(lost));
}

TEST_F(VSTManager, AnUnreadableIniFileKeepsEveryWrapper)
{
    const std::string wrapper = box.Folder().WriteFile("root/usr/lib/vst/Foo (Quorvel).so", "wrapper v2");
    MakeDirectory(GetVSTWrapperIniFile());  // a folder in its place: nothing loads
    VSTPluginManager manager;
    manager.FindPlugins(true);
    EXPECT_TRUE(FileOrDirExists(wrapper));
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Foo")));
    EXPECT_FALSE(manager.DisablePlugin(IndexOf(manager, "Foo"))) << "no entry can be removed";
}

// The server's scan at its start may run while a setup wraps: it reads the ini file
// afresh before it takes a wrapper away.
TEST_F(VSTManager, ACheckingScanSeesEntriesWrittenSinceItsManagerWasMade)
{
    ASSERT_TRUE(CreatePluginConfig(GetVSTWrapperIniFile())->SetPluginData(false, "Other (Quorvel).so", "/x.so"));
    VSTPluginManager scanning;
    VSTPluginManager setup;
    setup.FindPlugins(false);
    ASSERT_TRUE(setup.EnablePlugin(IndexOf(setup, "Foo")));
    scanning.FindPlugins(true);
    EXPECT_TRUE(FileExists(system + "/Foo (Quorvel).so"));
    EXPECT_TRUE(scanning.IsQuorvelled(IndexOf(scanning, "Foo")));
}

TEST_F(VSTManager, AFailedCopyIsNoSuccess)
{
    // A folder the helper will not write to: the wrapper cannot be placed there.
    const std::string elsewhere = box.Folder().WriteFile("elsewhere/Bar.so", "real bar");
    VSTPluginManager manager;
    manager.AddVSTDirectory(GetDirectory(elsewhere));
    manager.FindPlugins(false);
    const int i = IndexOf(manager, "Bar");
    ASSERT_GE(i, 0);
    EXPECT_FALSE(manager.EnablePlugin(i));
    EXPECT_FALSE(IniEntry("Bar (Quorvel).so"));
    // No shipped wrapper: nothing is tried.
    DeleteFileOrDir(shipped);
    manager.FindPlugins(false);
    EXPECT_FALSE(manager.EnablePlugin(IndexOf(manager, "Foo")));
}

TEST_F(VSTManager, AWrapperInTheUsersFolderCountsForAPluginElsewhere)
{
    const std::string wrapper = box.Folder().WriteFile("home/.vst/Foo (Quorvel).so", "wrapper v2");
    ASSERT_TRUE(CreatePluginConfig(GetVSTWrapperIniFile())->SetPluginData(false, "Foo (Quorvel).so", foo));
    VSTPluginManager manager;
    manager.FindPlugins(false);
    const int i = IndexOf(manager, "Foo");
    EXPECT_TRUE(manager.IsQuorvelled(i));
    EXPECT_TRUE(manager.DisablePlugin(i));
    EXPECT_FALSE(FileOrDirExists(wrapper));
}

TEST_F(VSTManager, UninstallRemovesEveryWrapperAndTheIniFile)
{
    VSTPluginManager manager;
    manager.FindPlugins(false);
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Foo")));
    manager.FindPlugins(false);
    manager.Uninstall();
    EXPECT_FALSE(FileOrDirExists(system + "/Foo (Quorvel).so"));
    EXPECT_FALSE(FileOrDirExists(GetVSTWrapperIniFile()));
    EXPECT_EQ(ReadFile(foo), "real foo");
}

std::vector<std::string> Folders(const VSTPluginManager& manager)
{
    std::vector<std::string> folders;
    for (int i = 0; i < manager.GetNumVSTDirectories(); ++i)
        folders.push_back(manager.GetVSTDirectory(i));
    return folders;
}

TEST(VSTManagerFolders, ParentsReplaceAndSubfoldersAreRefused)
{
    Testing::TempHomeAndRoot env;
    VSTPluginManager manager;
    EXPECT_EQ(Folders(manager), GetLinuxVSTDirectories()) << "every folder Linux hosts look in";
    for (const std::string& folder : GetLinuxVSTDirectories())
        manager.RemoveVSTDirectory(folder);
    EXPECT_EQ(Folders(manager), GetLinuxVSTDirectories()) << "the defaults come back";
    for (const std::string& folder : GetLinuxVSTDirectories())
        manager.RemoveVSTDirectory(folder == GetLinuxVSTDirectories()[0] ? "" : folder);
    ASSERT_EQ(Folders(manager).size(), 1u);
    manager.RemoveVSTDirectory(Folders(manager)[0]);
    Platform::TakeShownAlerts();

    struct Case {
        std::vector<std::string> listed;
        std::string added;
        Platform::AlertResponse answer;
        std::vector<std::string> after;
        const char* alert;  // the start of the alert's text, "" for none
    } cases[] = {
        {{"/Library/Audio/Plug-Ins/VST", "/Users/Shared/VST/Synths"}, "/Users/Shared/VST", Platform::AlertResponse::Default,
         {"/Library/Audio/Plug-Ins/VST", "/Users/Shared/VST"}, "/Users/Shared/VST is a parent folder"},
        {{"/Vol/Plugins/VST/Synths", "/Library/Audio/Plug-Ins/VST", "/Vol/Plugins/VST/FX"}, "/Vol/Plugins/VST",
         Platform::AlertResponse::Default, {"/Vol/Plugins/VST", "/Library/Audio/Plug-Ins/VST"}, "/Vol/Plugins/VST is a parent"},
        {{"/Vol/Plugins/VST/Synths"}, "/Vol/Plugins/VST", Platform::AlertResponse::Alternate, {"/Vol/Plugins/VST/Synths"},
         "/Vol/Plugins/VST is a parent"},
        {{"/Library/Audio/Plug-Ins/VST"}, "/Library/Audio/Plug-Ins/VST/Synths", Platform::AlertResponse::Default,
         {"/Library/Audio/Plug-Ins/VST"}, "/Library/Audio/Plug-Ins/VST/Synths is a subfolder"},
        {{"/a/vst"}, "/a/vst", Platform::AlertResponse::Default, {"/a/vst"}, ""},
        {{"/a/vst"}, "/b/vst", Platform::AlertResponse::Default, {"/a/vst", "/b/vst"}, ""},
    };
    for (const Case& c : cases) {
        // Start from the case's list: add its folders to an emptied list.
        VSTPluginManager fresh;
        for (const std::string& folder : Folders(fresh))
            if (folder != Folders(fresh).back())
                fresh.RemoveVSTDirectory(folder);
        const std::string last = Folders(fresh).back();
        for (const std::string& folder : c.listed)
            fresh.AddVSTDirectory(folder);
        fresh.RemoveVSTDirectory(last);
        ASSERT_EQ(Folders(fresh), c.listed);
        Platform::TakeShownAlerts();
        Platform::ScriptAlertResponse(c.answer);
        fresh.AddVSTDirectory(c.added);
        EXPECT_EQ(Folders(fresh), c.after) << c.added;
        const auto alerts = Platform::TakeShownAlerts();
        if (*c.alert) {
            ASSERT_EQ(alerts.size(), 1u) << c.added;
            EXPECT_EQ(alerts[0].message.rfind(c.alert, 0), 0u) << alerts[0].message;
        } else {
            EXPECT_TRUE(alerts.empty()) << c.added;
            if (!alerts.empty())
                Platform::ScriptAlertResponse(Platform::AlertResponse::Default);
        }
    }
    EXPECT_TRUE(VSTPluginManager::IsSubDirectory("/Library/Audio/Plug-Ins/VS", "/Library/Audio/Plug-Ins/VST"));
    EXPECT_FALSE(VSTPluginManager::IsSubDirectory("/VST", "/a/VST"));
}

class VST3Manager : public ::testing::Test {
protected:
    Testing::HelperSandbox box;
};

TEST_F(VST3Manager, WrapsBundlesAndKeepsTheCubaseComponentCurrent)
{
    // The shipped wrapper and the test module are the built ones: enable tries what it laid out.
    const std::string shipped = box.Resources() + "/VST3QuorvelClient.vst3/Contents/x86_64-linux/VST3QuorvelClient.so";
    ASSERT_TRUE(MakeDirectory(GetDirectory(shipped)));
    ASSERT_TRUE(CopyFileOrDir(VST3_WRAPPER, shipped));
    box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/CubaseQuorvelClient.bundle/Contents/MacOS/CubaseQuorvelClient", "component v2");
    ASSERT_TRUE(MakeDirectory(box.Home() + "/.vst3"));
    const std::string real = box.Home() + "/.vst3/Foo.vst3";
    ASSERT_TRUE(CopyFileOrDir(VST3_TEST_MODULE, real));
    box.Folder().WriteFile("home/.vst3/Broken.vst3/Contents/x86_64-linux/Broken.so", "no library");
    const std::string cubase = box.Root() + "/Applications/Cubase Studio/Cubase 5.app";
    box.Folder().WriteFile("root/Applications/Cubase Studio/Cubase 5.app/Contents/components/CubaseQuorvelClient.bundle/Contents/MacOS/CubaseQuorvelClient", "component v1");
    box.Folder().WriteFile("root/Applications/Nuendo 4.app/Contents/VST3/Bar.vst3/Contents/x86_64-linux/Bar.so", "bar");
    // A wrapper as the earlier layout left it: the shipped bundle copied whole.
    const std::string oldBar = box.Root() + "/Applications/Nuendo 4.app/Contents/VST3/ Bar (Quorvel).vst3";
    box.Folder().WriteFile("root/Applications/Nuendo 4.app/Contents/VST3/ Bar (Quorvel).vst3/Contents/x86_64-linux/VST3QuorvelClient.so", ReadFile(shipped));
    box.Folder().WriteFile("root/Applications/Tools/Cubase 5.app/Contents/VST3/Hidden.vst3/x", "x");
    box.Folder().WriteFile("root/Applications/Gone (Quorvel).vst3/x", "x");

    std::vector<std::string> apps = CubasePluginManager::FindCubasePaths();
    std::sort(apps.begin(), apps.end());
    EXPECT_EQ(apps, (std::vector<std::string>{cubase, box.Root() + "/Applications/Nuendo 4.app"}));

    CubasePluginManager manager;
    manager.FindPlugins(false);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Bar", "Broken", "Foo"}));
    EXPECT_EQ(ReadFile(cubase + "/Contents/components/CubaseQuorvelClient.bundle/Contents/MacOS/CubaseQuorvelClient"),
              "component v2") << "upgraded even without checking";
    EXPECT_TRUE(FileExists(oldBar + "/Contents/x86_64-linux/VST3QuorvelClient.so")) << "no check asked for";

    // The library is named after the wrapper bundle, as Linux hosts load it.
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Foo")));
    const std::string wrapper = box.Home() + "/.vst3/ Foo (Quorvel).vst3";
    const std::string library = wrapper + "/Contents/x86_64-linux/ Foo (Quorvel).so";
    EXPECT_EQ(ReadFile(library), ReadFile(shipped));
    EXPECT_FALSE(FileOrDirExists(wrapper + "/Contents/x86_64-linux/VST3QuorvelClient.so"));
    // A wrapper that cannot load the plug-in behind it is no success and does not stay.
    EXPECT_FALSE(manager.EnablePlugin(IndexOf(manager, "Broken")));
    EXPECT_FALSE(FileOrDirExists(box.Home() + "/.vst3/ Broken (Quorvel).vst3"));

    // The check leaves a current wrapper alone and lays an old one out anew.
    box.Folder().WriteFile("home/.vst3/ Foo (Quorvel).vst3/Contents/kept", "x");
    manager.FindPlugins(true);
    EXPECT_TRUE(FileExists(wrapper + "/Contents/kept")) << "a current wrapper is not replaced";
    EXPECT_EQ(ReadFile(oldBar + "/Contents/x86_64-linux/ Bar (Quorvel).so"), ReadFile(shipped));
    EXPECT_FALSE(FileOrDirExists(oldBar + "/Contents/x86_64-linux/VST3QuorvelClient.so"));
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Foo")));
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Bar")));
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, "Broken")));
    EXPECT_EQ(manager.GetQuorvelledCount(), 2);

    // A wrapper whose plug-in has gone stays counted.
    DeleteFileOrDir(real);
    manager.FindPlugins(true);
    EXPECT_EQ(manager.GetQuorvelledCount(), 2);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Bar", "Broken"}));

    manager.Uninstall();
    EXPECT_FALSE(FileOrDirExists(cubase + "/Contents/components/CubaseQuorvelClient.bundle"));
}

} // namespace
