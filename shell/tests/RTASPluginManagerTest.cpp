// The RTAS plug-in manager on real bundle trees in a temporary home and system root,
// changing them through the real helper tool; and the RTAS test host loading a wrapper
// that the manager installed.
#include "ChildProcess.h"
#include "RtasHost.h"
#include "RtasTestPluginControl.h"
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/plist/PropertyList.h"
#include "platform/ui/Alert.h"
#include "shell/RTASPluginManager.h"
#include "shell/tests/HelperSandbox.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using Testing::ReadFile;
namespace fs = std::filesystem;

namespace {

// The parent folder is made first because an ofstream creates a file but no directories. An
// existing file is emptied and rewritten, which the keep cases use to spoil an Info.plist. The
// stream is a temporary, so the text is flushed and closed before the function returns.
void WriteText(const std::string& path, const std::string& text)
{
    MakeDirectory(GetDirectory(path));
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary Pro Tools folder and a shipped client, changed only through the helper.
class RtasWorld {
public:
    // The sandbox member is already built when this body runs, so the Pro Tools path can be
    // checked against its root before any bundle is placed.
    RtasWorld()
    {
        // The system's support folder must exist for the Pro Tools folder to lie under the root.
        MakeDirectory(box.Root() + "/Library/Application Support");
        plugins = GetProToolsDirectory() + "Plug-Ins";
        // rfind with position 0 is a starts-with test. The added slash matters: without it a
        // sibling such as /tmp/root2 would pass for a path under /tmp/root.
        if (plugins.rfind(box.Root() + "/", 0) != 0) {
            std::fprintf(stderr, "the Pro Tools folder %s lies outside the test's root\n", plugins.c_str());
            // A failed expectation would let the constructor run on to MakeDirectory(plugins)
            // below, outside the root.
            std::abort();  // never touch the real file system
        }
        // Real plug-ins land here while wrapped. The folder is flat, so A/Foo.dpm and B/Foo.dpm
        // would both become Foo.dpm in it.
        moved = GetProToolsDirectory() + "Plug-Ins (Unused)/Quorvel Plug-Ins";
        shipped = box.Resources() + "/RTASQuorvelClient.bundle";
        WriteText(box.Resources() + "/PluginFolderReadme.rtf", "{\\rtf1 read me}");
        Bundle(shipped, "client v2", "RTASQuorvelClient");
        MakeDirectory(plugins);
    }
    // A folder outside every plug-in folder.
    std::string Elsewhere() const { return box.Folder() / "elsewhere"; }

    // A bundle whose Info.plist names its code (by default after the bundle).
    static std::string Bundle(const std::string& path, const std::string& code, std::string executable = "")
    {
        // Foo.dpm gets the code file Contents/MacOS/Foo and the identifier com.example.Foo.
        // Clients pass their executable explicitly, since a bundle called "Foo (Quorvel).dpm"
        // would otherwise name its code after itself.
        if (executable.empty())
            executable = GetRawFilename(path);
        auto info = Platform::PropertyList::CreateDictionary();
        info->SetString("CFBundleExecutable", executable);
        info->SetString("CFBundleIdentifier", "com.example." + GetRawFilename(path));
        // Contents must exist before the property list can be written into it. On a bundle that is
        // already there, the list and the code file are overwritten in place and other files stay;
        // that is how tests turn the shipped client from v2 into v3.
        MakeDirectory(path + "/Contents/MacOS");
        EXPECT_TRUE(info->WriteFile(path + "/Contents/Info.plist"));
        WriteText(path + "/Contents/MacOS/" + executable, code);
        return path;
    }

    // The relative path may hold subfolders, as in "Sub/Bar.dpm"; the code file is named after the
    // last part alone.
    std::string Plugin(const std::string& relative, const std::string& code) const
    {
        return Bundle(plugins + "/" + relative, code);
    }
    std::string Moved(const std::string& name) const { return moved + "/" + name; }

    // The code of the client or of a real plug-in in a bundle; "" when there is none.
    static std::string CodeIn(const std::string& bundle)
    {
        // The code is found through Info.plist, so a wrapped path yields the client's text and an
        // unwrapped one the plug-in's. With an unreadable list, or one naming a file the bundle
        // lacks, the result is no proof that the code is gone; CopiesOf answers that question.
        auto info = Platform::PropertyList::ReadFile(bundle + "/Contents/Info.plist");
        const auto executable = info ? info->GetString("CFBundleExecutable") : std::nullopt;
        return executable ? ReadFile(bundle + "/Contents/MacOS/" + *executable) : std::string();
    }

    // How many files under the temporary folder hold exactly the code.
    int CopiesOf(const std::string& code) const
    {
        // Files are matched by content and not by path, so a plug-in counts wherever an operation
        // has put it, including the folder from Elsewhere().
        int copies = 0;
        // The iterator does not descend into linked directories, and is_regular_file follows
        // links, hence the separate symlink test: a link to a plug-in is not a second copy. The
        // pipes that some cases plant are no regular files and so are never opened, which could
        // block.
        for (const auto& entry : fs::recursive_directory_iterator(box.Folder().Path()))
            if (entry.is_regular_file() && !entry.is_symlink() && ReadFile(entry.path()) == code)
                ++copies;
        return copies;
    }

    // Declared first, so it is built before the constructor asks for the Pro Tools folder. Tests
    // likewise create the world before the manager, so that the sandbox outlives it.
    Testing::HelperSandbox box;
    std::string plugins, moved, shipped;
};

// Indices are good until the next scan rebuilds the lists. An unlisted path gives -1, which
// EnablePlugin refuses, so a missing plug-in shows up as a failed call and not as a change to
// another bundle.
int IndexOf(const IPluginManager& manager, const std::string& path)
{
    for (int i = 0; i < manager.GetPlugCount(); ++i)
        if (manager.GetPlugPath(i) == path)
            return i;
    return -1;
}

// Wraps the plug-in at path through a fresh scan.
void Wrap(RTASPluginManager& manager, const std::string& path)
{
    // The plain scan lists bundles added since the last one without upgrading clients. No scan
    // follows the enabling, so the manager still reports the plug-in as not wrapped when Wrap
    // returns. A failed ASSERT here leaves Wrap but not the calling test.
    manager.FindPlugins(false);
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, path))) << path;
}

// One plug-in goes through the full round trip: listed, wrapped, rescanned, enabled again,
// unwrapped, uninstalled. The differing code texts show which bundle is at which path after each
// step.
TEST(RTASManager, WrapsAPluginInItsPlaceAndUnwrapsIt)
{
    RtasWorld world;
    const std::string foo = world.Plugin("Foo.dpm", "real foo");
    RTASPluginManager manager;
    EXPECT_EQ(manager.GetType(), 2);
    manager.FindPlugins(true);
    ASSERT_EQ(manager.GetPlugCount(), 1);
    EXPECT_EQ(manager.GetPlugName(0), "Foo");
    EXPECT_FALSE(manager.Is64Bit(0));
    EXPECT_FALSE(manager.IsQuorvelled(0));
    EXPECT_FALSE(manager.IsSDKSupported(0));
    EXPECT_FALSE(manager.DisablePlugin(0)) << "not wrapped";

    ASSERT_TRUE(manager.EnablePlugin(0));
    EXPECT_EQ(RtasWorld::CodeIn(foo), "client v2");
    EXPECT_EQ(RtasWorld::CodeIn(world.Moved("Foo.dpm")), "real foo");
    // The shipped read-me arrives under a different file name from the one it has in the
    // resources.
    EXPECT_EQ(ReadFile(world.Moved("IMPORTANT READ ME FIRST.rtf")), "{\\rtf1 read me}");
    auto info = Platform::PropertyList::ReadFile(foo + "/Contents/Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetString("CFBundleIdentifier"), "com.example.Foo") << "the client takes on the plug-in's identity";
    EXPECT_EQ(info->GetString("CFBundleExecutable"), "RTASQuorvelClient") << "and keeps its own code";
    EXPECT_FALSE(manager.IsQuorvelled(0)) << "the lists change only with a scan";

    // The rescan is what turns the listed state to wrapped, and DisablePlugin below depends on
    // that state. The client is already the shipped version, so this checking scan has nothing to
    // replace and shows no alert.
    manager.FindPlugins(true);
    ASSERT_EQ(manager.GetPlugCount(), 1);
    EXPECT_TRUE(manager.IsQuorvelled(0));
    EXPECT_EQ(RtasWorld::CodeIn(foo), "client v2");
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());
    EXPECT_TRUE(manager.EnablePlugin(0)) << "already wrapped";
    // A second move would have put the client over the one real copy; the moved bundle must still
    // hold the plug-in.
    EXPECT_EQ(RtasWorld::CodeIn(world.Moved("Foo.dpm")), "real foo");

    ASSERT_TRUE(manager.DisablePlugin(0));
    EXPECT_EQ(RtasWorld::CodeIn(foo), "real foo");
    EXPECT_FALSE(FileOrDirExists(world.Moved("Foo.dpm")));
    std::vector<std::string> left;
    GetDir(world.moved, left);
    // The listing counts more than the read-me itself: a folder in which just that file is left
    // gives 3.
    EXPECT_EQ(left.size(), 3u) << "only the read-me stays";

    manager.FindPlugins(false);
    manager.Uninstall();
    EXPECT_FALSE(FileOrDirExists(world.moved)) << "the read-me and the emptied folder go";
    EXPECT_EQ(RtasWorld::CodeIn(foo), "real foo");
}

// Three plug-ins should be listed, one in a subfolder and one with an upper-case extension. They
// are created out of order, and sort alike by name (Alpha, Bar, Zed) and by relative path (Alpha,
// Sub, Zed).
TEST(RTASManager, ListsSortedAndPassesOverExcludedAndLinkedBundles)
{
    RtasWorld world;
    const std::string zed = world.Plugin("Zed.dpm", "zed");
    const std::string bar = world.Plugin("Sub/Bar.dpm", "bar");
    const std::string alpha = world.Plugin("Alpha.DPM", "alpha");
    world.Plugin("Elastic Audio/Stretch.dpm", "stretch");
    world.Plugin("Foo Dither.dpm", "dither");
    world.Plugin("DigiReWire.dpm", "rewire");
    const std::string outside = RtasWorld::Bundle(world.Elsewhere() + "/Linked.dpm", "linked");
    // One link points at a bundle and the next at the folder that holds it. Following either would
    // add a fourth path to the list.
    ASSERT_EQ(symlink(outside.c_str(), (world.plugins + "/Linked.dpm").c_str()), 0);
    ASSERT_EQ(symlink(GetDirectory(outside).c_str(), (world.plugins + "/Folder").c_str()), 0);

    RTASPluginManager manager;
    manager.FindPlugins(true);
    std::vector<std::string> paths;
    for (int i = 0; i < manager.GetPlugCount(); ++i)
        paths.push_back(manager.GetPlugPath(i));
    EXPECT_EQ(paths, (std::vector<std::string>{alpha, bar, zed}));
    EXPECT_TRUE(RTASPluginManager::IsBlacklisted("/x/Elastic Audio/y.dpm"));
    EXPECT_TRUE(RTASPluginManager::IsBlacklisted("/x/Pow Dither.dpm"));
    EXPECT_FALSE(RTASPluginManager::IsBlacklisted("/x/dither.dpm")) << "the exclusion is case-sensitive";
    // IndexOf returns -1 for an unlisted path, so Wrap and the keep cases rely on this refusal.
    EXPECT_FALSE(manager.EnablePlugin(-1));
    EXPECT_EQ(RtasWorld::CodeIn(world.plugins + "/Linked.dpm"), "linked");
}

TEST(RTASManager, NothingIsWrappedWithoutTheShippedClient)
{
    RtasWorld world;
    const std::string foo = world.Plugin("Foo.dpm", "real foo");
    // With the client gone before the attempt, enabling must fail and leave the plug-in at its own
    // path, not in the moved folder.
    DeleteFileOrDir(world.shipped);
    RTASPluginManager manager;
    manager.FindPlugins(false);
    EXPECT_FALSE(manager.EnablePlugin(0));
    EXPECT_EQ(RtasWorld::CodeIn(foo), "real foo");
}

// Three wrapped plug-ins are brought into three states: Foo's client is older than the shipped
// one, Bar's path holds a real plug-in again, and Lost's client has nothing left to load. A plain
// scan must leave Foo's client as it is; a checking scan settles all three.
TEST(RTASManager, ACheckingScanUpgradesClientsAndUnwrapsReinstalledPlugins)
{
    RtasWorld world;
    const std::string foo = world.Plugin("Foo.dpm", "real foo");
    const std::string bar = world.Plugin("Bar.dpm", "real bar v1");
    const std::string lost = world.Plugin("Lost.dpm", "lost");
    RTASPluginManager manager;
    Wrap(manager, foo);
    Wrap(manager, bar);
    Wrap(manager, lost);
    RtasWorld::Bundle(world.shipped, "client v3", "RTASQuorvelClient");
    // Bar's installer puts the real plug-in back over the client; Lost's moved copy goes.
    DeleteFileOrDir(bar);
    // The client was deleted first so that nothing of it remains in the new bundle. The v2 text
    // tells the reinstalled plug-in from the v1 copy still in the moved folder.
    world.Plugin("Bar.dpm", "real bar v2");
    DeleteFileOrDir(world.Moved("Lost.dpm"));

    manager.FindPlugins(false);
    EXPECT_EQ(RtasWorld::CodeIn(foo), "client v2") << "only a checking scan upgrades";
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());

    manager.FindPlugins(true);
    EXPECT_EQ(RtasWorld::CodeIn(foo), "client v3");
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, foo)));
    EXPECT_EQ(RtasWorld::CodeIn(world.Moved("Foo.dpm")), "real foo");
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, bar)));
    EXPECT_EQ(RtasWorld::CodeIn(bar), "real bar v2");
    EXPECT_FALSE(FileOrDirExists(world.Moved("Bar.dpm"))) << "the stale moved copy goes";
    EXPECT_FALSE(FileOrDirExists(lost)) << "a client without its plug-in goes";
    EXPECT_EQ(IndexOf(manager, lost), -1);
    const auto alerts = Platform::TakeShownAlerts();
    // Two plug-ins stopped being wrapped, Bar and Lost, yet they share one alert. Taking the
    // alerts also empties the list, so the check after the next scan sees new ones alone.
    ASSERT_EQ(alerts.size(), 1u) << "one message per scan";
    EXPECT_EQ(alerts[0].title, "Plug-in(s) disabled");
    // Again a starts-with test: the opening of the message is fixed here, the rest is free to
    // change.
    EXPECT_EQ(alerts[0].message.rfind("Quorvel has had to disable some of your RTAS plug-ins.  Please re-select", 0), 0u);

    manager.FindPlugins(true);
    EXPECT_TRUE(Platform::TakeShownAlerts().empty()) << "nothing more to disable";
}

// The older layout kept both bundles in the plug-in folder: the client as "Foo (Quorvel).dpm" and
// the real plug-in beside it as "Foo.dpma". A scan puts the real one back at Foo.dpm and removes
// both old names.
TEST(RTASManager, WrappersOfOlderInstallationsBecomeTheirPluginsAgain)
{
    RtasWorld world;
    const std::string old = RtasWorld::Bundle(world.plugins + "/Foo (Quorvel).dpm", "old client", "RTASQuorvelClient");
    RtasWorld::Bundle(world.plugins + "/Foo.dpma", "real foo", "Foo");
    RTASPluginManager manager;
    // A plain scan is enough for this step, unlike the upgrade of a client, and it too reports the
    // change with an alert.
    manager.FindPlugins(false);
    EXPECT_EQ(RtasWorld::CodeIn(world.plugins + "/Foo.dpm"), "real foo");
    EXPECT_FALSE(FileOrDirExists(old));
    EXPECT_FALSE(FileOrDirExists(world.plugins + "/Foo.dpma"));
    ASSERT_EQ(manager.GetPlugCount(), 1);
    EXPECT_EQ(manager.GetPlugPath(0), world.plugins + "/Foo.dpm");
    EXPECT_EQ(Platform::TakeShownAlerts().size(), 1u);
}

// The cases in which a careless step would delete the only copy of a real plug-in or leave
// nothing at its path. Each is set up, then put through every operation in turn; after
// each one every real plug-in's code must still be on disk and every given path filled.
struct KeepCase {
    const char* name;
    // Places the bundles; the paths that must never be empty.
    std::function<std::vector<std::string>(RtasWorld&, RTASPluginManager&)> arrange;
    // Given as file contents for CopiesOf. Versions that may rightly be replaced, such as "real
    // foo v1", are left out.
    std::vector<std::string> codes;  // the real plug-ins that must survive
};

// The list is built on the first call, which comes from the suite's instantiation before any test
// runs; the lambdas run later, each in a fresh world. They return a value, so they use EXPECT
// macros, as ASSERT needs a void function.
const std::vector<KeepCase>& KeepCases()
{
    static const std::vector<KeepCase> cases = {
        {"an unreadable client Info.plist",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo");
             Wrap(m, foo);
             // The real plug-in is now in the moved folder alone, and the bundle at its path can
             // no longer be identified by its list. Taking that bundle for a reinstalled plug-in
             // would make the moved copy look stale and delete it.
             WriteText(foo + "/Contents/Info.plist", "not a property list");
             return std::vector<std::string>{foo};
         },
         {"real foo"}},
        {"a client Info.plist naming code it lacks",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo");
             Wrap(m, foo);
             // The client's list now names Foo, as the real plug-in's does, while its MacOS folder
             // holds just RTASQuorvelClient. Judged by the list alone it would pass for the real
             // plug-in.
             CopyFileOrDir(w.Moved("Foo.dpm") + "/Contents/Info.plist", foo + "/Contents/Info.plist");
             return std::vector<std::string>{foo};
         },
         {"real foo"}},
        {"a repeat enable before a rescan",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo");
             Wrap(m, foo);
             // The list still says "not wrapped" here, so the manager has to look at the disk;
             // moving the bundle again would replace the real plug-in with the client.
             EXPECT_TRUE(m.EnablePlugin(IndexOf(m, foo)));
             EXPECT_TRUE(m.EnablePlugin(IndexOf(m, foo)));
             EXPECT_EQ(RtasWorld::CodeIn(w.Moved("Foo.dpm")), "real foo");
             return std::vector<std::string>{foo};
         },
         {"real foo"}},
        {"same-named plug-ins",
         [](RtasWorld& w, RTASPluginManager& m) {
             // Both plug-ins map to the same moved path, so wrapping the second would overwrite
             // the first one's real code.
             const std::string a = w.Plugin("A/Foo.dpm", "real foo a");
             const std::string b = w.Plugin("B/Foo.dpm", "real foo b");
             Wrap(m, a);
             EXPECT_FALSE(m.EnablePlugin(IndexOf(m, b))) << "the moved copy's name is taken";
             m.FindPlugins(false);
             EXPECT_TRUE(m.IsQuorvelled(IndexOf(m, a)));
             EXPECT_FALSE(m.IsQuorvelled(IndexOf(m, b)));
             // A moved Foo.dpm exists, but it belongs to A. Disabling B must not bring A's plug-in
             // to B's path.
             EXPECT_FALSE(m.DisablePlugin(IndexOf(m, b)));
             return std::vector<std::string>{a, b};
         },
         {"real foo a", "real foo b"}},
        {"a failed migration copy",
         [](RtasWorld& w, RTASPluginManager& m) {
             RtasWorld::Bundle(w.plugins + "/Foo (Quorvel).dpm", "old client", "RTASQuorvelClient");
             const std::string old = RtasWorld::Bundle(w.plugins + "/Foo.dpma", "real foo", "Foo");
             // The pipe makes the copy of the whole bundle fail. The real plug-in therefore has to
             // stay under its old name, which is why that path and not Foo.dpm is returned as the
             // one to keep filled.
             EXPECT_EQ(mkfifo((old + "/Contents/pipe").c_str(), 0600), 0);  // cannot be copied
             m.FindPlugins(true);
             EXPECT_FALSE(FileOrDirExists(w.plugins + "/Foo.dpm")) << "no partial copy stays";
             EXPECT_TRUE(FileOrDirExists(w.plugins + "/Foo (Quorvel).dpm")) << "kept for the next scan";
             return std::vector<std::string>{old};
         },
         {"real foo"}},
        {"a failed client copy",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo");
             // The plug-in is moved away before the client is copied in, so a failing copy would
             // leave its path empty unless the move is undone.
             EXPECT_EQ(mkfifo((w.shipped + "/Contents/pipe").c_str(), 0600), 0);
             m.FindPlugins(false);
             EXPECT_FALSE(m.EnablePlugin(IndexOf(m, foo)));
             EXPECT_EQ(RtasWorld::CodeIn(foo), "real foo") << "moved back";
             return std::vector<std::string>{foo};
         },
         {"real foo"}},
        {"a failed upgrade copy",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo");
             Wrap(m, foo);
             RtasWorld::Bundle(w.shipped, "client v3", "RTASQuorvelClient");
             // The wrapped client is v2 and the shipped v3 cannot be copied. The pipe stays in the
             // shipped bundle, so the later enabling steps meet the same failure.
             EXPECT_EQ(mkfifo((w.shipped + "/Contents/pipe").c_str(), 0600), 0);
             m.FindPlugins(true);
             EXPECT_EQ(RtasWorld::CodeIn(foo), "real foo") << "moved back in place of the broken client";
             EXPECT_FALSE(m.IsQuorvelled(IndexOf(m, foo)));
             return std::vector<std::string>{foo};
         },
         {"real foo"}},
        {"a failed move back (a link planted at the moved copy)",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo");
             Wrap(m, foo);
             const std::string away = w.Elsewhere() + "/Foo.dpm";
             MakeDirectory(GetDirectory(away));
             EXPECT_EQ(std::rename(w.Moved("Foo.dpm").c_str(), away.c_str()), 0);
             // The real bundle now lies outside the plug-in folders with a link in its former
             // place. Disabling must refuse the link and put the client back, and CopiesOf still
             // finds the code through the real folder.
             EXPECT_EQ(symlink(away.c_str(), w.Moved("Foo.dpm").c_str()), 0);
             m.FindPlugins(false);
             EXPECT_FALSE(m.DisablePlugin(IndexOf(m, foo)));
             EXPECT_EQ(RtasWorld::CodeIn(foo), "client v2") << "the client came back";
             return std::vector<std::string>{foo};
         },
         {"real foo"}},
        {"a real plug-in reinstalled over the client",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo v1");
             Wrap(m, foo);
             DeleteFileOrDir(foo);
             w.Plugin("Foo.dpm", "real foo v2");
             m.FindPlugins(false);
             // The leftover moved copy makes the plain scan list Foo as wrapped although the real
             // v2 is at its path. Enabling reports success but must not touch v2, of which this is
             // the one copy.
             EXPECT_TRUE(m.EnablePlugin(IndexOf(m, foo))) << "listed as wrapped before a check";
             EXPECT_EQ(RtasWorld::CodeIn(foo), "real foo v2");
             return std::vector<std::string>{foo};
         },
         {"real foo v2"}},
        {"an older moved copy of an unlisted plug-in",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo v2");
             m.FindPlugins(false);
             // Planted after the scan, so the list has Foo as not wrapped. Unlike the same-named
             // case, no other listed plug-in owns this moved copy, so v2 may take its place.
             RtasWorld::Bundle(RTASPluginManager::GetUnusedPluginName(foo), "real foo v1");
             EXPECT_TRUE(m.EnablePlugin(IndexOf(m, foo)));
             EXPECT_EQ(RtasWorld::CodeIn(w.Moved("Foo.dpm")), "real foo v2") << "the older copy is replaced";
             return std::vector<std::string>{foo};
         },
         {"real foo v2"}},
        {"a client that went from the path",
         [](RtasWorld& w, RTASPluginManager& m) {
             const std::string foo = w.Plugin("Foo.dpm", "real foo");
             Wrap(m, foo);
             m.FindPlugins(false);
             // The client goes after the scan has listed Foo as wrapped. Disabling must cope with
             // finding nothing to remove and still bring the real plug-in back.
             DeleteFileOrDir(foo);
             EXPECT_TRUE(m.DisablePlugin(IndexOf(m, foo)));
             EXPECT_EQ(RtasWorld::CodeIn(foo), "real foo");
             return std::vector<std::string>{foo};
         },
         {"real foo"}},
    };
    return cases;
}

// The parameter is an index into KeepCases(), not the case itself.
class RTASManagerKeeps : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RTASManagerKeeps, EveryRealPlugin)
{
    const KeepCase& c = KeepCases()[GetParam()];
    RtasWorld world;
    RTASPluginManager manager;
    const std::vector<std::string> paths = c.arrange(world, manager);
    // Expectations let the remaining steps run after a failure, and the step's name shows where a
    // plug-in was first lost. More than one copy is allowed, and a path counts as filled by the
    // client as well as by the plug-in.
    auto check = [&](const char* step) {
        for (const std::string& code : c.codes)
            EXPECT_GE(world.CopiesOf(code), 1) << step << ": " << code << " lost";
        for (const std::string& path : paths)
            EXPECT_TRUE(FileOrDirExists(path)) << step << ": nothing at " << path;
    };
    // Results of the calls are ignored, since refusing is a proper answer in many of these states;
    // what counts is what check finds on disk.
    auto each = [&](const std::function<void(int)>& run) {
        for (int i = 0; i < manager.GetPlugCount(); ++i)
            run(i);
    };
    check("arranged");
    // Enabling and disabling are each repeated without a scan between, so that they also run on an
    // outdated list. The scans in between refresh it, and uninstalling comes last, on whatever the
    // earlier steps left wrapped.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a checking scan", [&] { manager.FindPlugins(true); }},
        {"enabling all", [&] { each([&](int i) { manager.EnablePlugin(i); }); }},
        {"enabling all again", [&] { each([&](int i) { manager.EnablePlugin(i); }); }},
        {"a plain scan", [&] { manager.FindPlugins(false); }},
        {"enabling all after it", [&] { each([&](int i) { manager.EnablePlugin(i); }); }},
        {"disabling all", [&] { each([&](int i) { manager.DisablePlugin(i); }); }},
        {"disabling all again", [&] { each([&](int i) { manager.DisablePlugin(i); }); }},
        {"a second checking scan", [&] { manager.FindPlugins(true); }},
        {"enabling all once more", [&] { each([&](int i) { manager.EnablePlugin(i); }); }},
        {"a third checking scan", [&] { manager.FindPlugins(true); }},
        {"uninstalling", [&] { manager.Uninstall(); }},
    };
    for (const auto& [step, run] : steps) {
        run();
        check(step);
    }
    // Empties the alerts that the steps raised, so that a later test expecting none does not see
    // them.
    Platform::TakeShownAlerts();
}

INSTANTIATE_TEST_SUITE_P(Cases, RTASManagerKeeps, ::testing::Range<std::size_t>(0, KeepCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // The case names are phrases with spaces and brackets, which
                             // GoogleTest does not accept in a test name.
                             return ClientTests::TestName(KeepCases()[info.param].name);
                         });

// The built client, installed by the manager over the test plug-in, loads in the RTAS test
// host and hands on the moved real plug-in.
TEST(RTASManager, TheTestHostLoadsAnInstalledWrapper)
{
    RtasWorld world;
    // The text-only client cannot be loaded as code, so the built one takes its place under the
    // same name before the manager wraps anything.
    DeleteFileOrDir(world.shipped);
    world.box.ShipResource(std::string(QUORVEL_TEST_STAGE_ROOT) +
                               "/Applications/QuorvelServer.app/Contents/Resources/RTASQuorvelClient.bundle",
                           "RTASQuorvelClient.bundle");
    const std::string foo = world.plugins + "/Foo.dpm";
    // Bundle() is not used, so this plug-in has no Info.plist; the manager must list and wrap it
    // all the same.
    MakeDirectory(foo + "/Contents/MacOS");
    ASSERT_TRUE(CopyFileOrDir(RTAS_TEST_PLUGIN, foo + "/Contents/MacOS/Foo"));
    RTASPluginManager manager;
    Wrap(manager, foo);
    const std::string real = world.Moved("Foo.dpm") + "/Contents/MacOS/Foo";
    ASSERT_TRUE(FileExists(real));
    ASSERT_TRUE(FileExists(foo + "/Contents/MacOS/RTASQuorvelClient"));

    ClientTests::RunInChild([&] {
        RtasHost host;
        ASSERT_EQ(host.Load(foo), 0);
        // Held to the end, so that a leak report can name the wrapper's code.
        dlopen((foo + "/Contents/MacOS/RTASQuorvelClient").c_str(), RTLD_NOW | RTLD_LOCAL);
        // Opening a library that is already loaded returns the same image, so its counters show
        // what the wrapper did. This handle also keeps the library in memory, so that control can
        // still be read after the host has closed.
        void* library = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto& control = *reinterpret_cast<RtasTestPluginControlProc>(dlsym(library, "RtasTestPluginControl"))();
        EXPECT_EQ(control.loads, 1) << "the wrapper loaded the moved plug-in";

        Rtas::Key2 key2 = 0;
        ASSERT_EQ(host.Get<Rtas::InstantiateProc>(Rtas::kInstantiateProcess)(RtasTestPlugin::kTypeA, &key2), 0);
        // Room for the 32 characters passed as the limit plus a terminator, and zeroed beforehand
        // so that the text ends in any case.
        char name[33] = {};
        host.Get<Rtas::GetControlNameProc>(Rtas::kGetControlName)(RtasTestPlugin::kTypeA, key2, 2, name, 32, 0);
        EXPECT_STREQ(name, "Gain");
        EXPECT_EQ(host.Get<Rtas::KeysProc>(Rtas::kFreeProcess)(RtasTestPlugin::kTypeA, key2), 0);
        host.Close();
        EXPECT_EQ(control.closes, 1);
    });
}

} // namespace
