// The setup wizard and the setup sheet on the GTK desktop of an Xvfb of the program's own,
// worked by clicks through the X server: the window's menu opens the wizard's page, the
// DAW's setup starts from the wizard pane, and the sheet is walked to its end: the
// plug-ins wrapped with the progress on screen, the guide's pages (and back), the
// restart reminder and the diagnostic.
#include "Preferences/QuorvelDelegate.h"
#include "Preferences/SoftwareView.h"
#include "Preferences/tests/DesktopTestSupport.h"
#include "Preferences/tests/ShellTestSupport.h"
#include "shell/AudioUnitPluginManager.h"
#include "shell/DiskScan.h"
#include "shell/SetupSheetController.h"
#include "shell/ShellBridge.h"
#include "shell/tests/FakePluginManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

using namespace ShellTest;

namespace {

// Three plug-ins, none wrapped yet; counts the wrapping.
struct CountingManager : FakePluginManager {
    std::atomic<int> enabled{0};
    int GetPlugCount() const override { return 3; }
    std::string GetPlugPath(int i) const override { return "/p/" + std::to_string(i) + ".so"; }
    bool EnablePlugin(int) override
    {
        ++enabled;
        return true;
    }
};

CountingManager* g_Manager = nullptr;

// Three plug-ins whose wrappers lie on a disk that every manager made shares, as the
// real managers share the user's plug-in folders.
std::mutex g_DiskLock;
std::set<std::string> g_Disk;

struct DiskManager : FakePluginManager {
    int GetPlugCount() const override { return 3; }
    std::string GetPlugPath(int i) const override { return "/p/" + std::to_string(i) + ".so"; }
    bool IsQuorvelled(int i) const override
    {
        std::lock_guard<std::mutex> hold(g_DiskLock);
        return g_Disk.count(GetPlugPath(i)) != 0;
    }
    bool EnablePlugin(int i) override
    {
        std::lock_guard<std::mutex> hold(g_DiskLock);
        return g_Disk.insert(GetPlugPath(i)).second;
    }
    bool DisablePlugin(int i) override
    {
        std::lock_guard<std::mutex> hold(g_DiskLock);
        return g_Disk.erase(GetPlugPath(i)) != 0;
    }
};

std::size_t WrappersOnDisk()
{
    std::lock_guard<std::mutex> hold(g_DiskLock);
    return g_Disk.size();
}

// Plug-ins as a Linux system holds them: deep in the machine's folders.
struct DeepManager : FakePluginManager {
    int GetPlugCount() const override { return 2; }
    std::string GetPlugName(int i) const override { return i ? "Reverb" : "Delay"; }
    std::string GetPlugPath(int i) const override
    {
        return std::string("/usr/lib/x86_64-linux-gnu/lxvst/a-makers-folder/") + (i ? "Reverb.so" : "Delay.so");
    }
};

// The software page after a scan that finds these DAWs, with managers of that kind.
template <class Manager>
SoftwareView& ScannedPage(std::vector<DawInfo> daws)
{
    for (int format = 0; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, [] { return std::make_unique<Manager>(); });
    DiskScan::sharedManager().SetItemsForTesting(std::move(daws));
    SoftwareView& page = *Delegate().softwarePanel;
    page.ScanSoftware();
    return page;
}

// Clicks the DAW's row, then its setup; whether the sheet's window showed.
bool OpenSheetFor(const std::string& daw)
{
    const Testing::WidgetMap& map = Widgets();
    int row = -1;
    return map.WaitUntil([&] { return (row = map.RowOf("mTableView", "Software", daw)) >= 0; }) &&
           map.Click(Screen(), "mTableView/" + std::to_string(row) + "/Software") &&
           map.Click(Screen(), "mSetupButton") && map.WaitUntil([] { return Screen().IsShown("Quorvel Setup"); });
}

} // namespace

TEST(SetupOnDesktop, TheMenuOpensTheWizardWhoseSetupClicksWalkTheSheetToItsEnd)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    for (int format = 0; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, [] {
            auto manager = std::make_unique<CountingManager>();
            g_Manager = manager.get();
            return manager;
        });
    DiskScan::sharedManager().SetItemsForTesting({{MakeDaw("Cubase 7"), "Cubase 7", "", {"vst"}}});
    QuorvelDelegate& delegate = Delegate();
    delegate.softwarePanel->ScanSoftware();
    CountingManager* vst = static_cast<CountingManager*>(delegate.softwarePanel->Manager(1));
    SetupSheetController& sheet = delegate.softwarePanel->setupSheetController();
    ShowPrefs(0);
    ASSERT_NE(x.WaitForWindow("Quorvel Preferences", 0), 0ul) << "shown at once";

    // The wizard from the window's menu.
    ASSERT_TRUE(map.Click(x, "menu:Quorvel")) << map.Text();
    ASSERT_TRUE(map.Click(x, "menu:SetupWizard...")) << map.Text();
    ASSERT_TRUE(map.WaitUntil([&] { return delegate.tabView->GetSelectedIndex() == 1; })) << "the software page";
    int row = -1;
    ASSERT_TRUE(map.WaitUntil([&] { return (row = map.RowOf("mTableView", "Software", "Cubase 7")) >= 0; }))
        << map.Text();
    ASSERT_TRUE(map.Click(x, "mTableView/" + std::to_string(row) + "/Software"));
    ASSERT_TRUE(map.WaitUntil([&] { return delegate.softwarePanel->mWizard.mSetupButton.IsEnabled(); }));
    EXPECT_EQ(delegate.softwarePanel->mWizard.mSetupButton.GetTitle(), "Setup Cubase 7");

    // The sheet: its first page, then the wrapping with its progress.
    ASSERT_TRUE(map.Click(x, "mSetupButton"));
    ASSERT_TRUE(map.WaitUntil([&] { return x.IsShown("Quorvel Setup"); })) << "the sheet's window";
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Cubase 7 Plug-ins Setup");
    EXPECT_EQ(sheet.textInfo1.GetStringValue(),
              "3 plug-ins found. Quorvel needs to enable plug-ins to work with your keyboard/controller.");
    ASSERT_TRUE(map.Click(x, "continueButton"));  // "Enable plug-ins"
    ASSERT_TRUE(map.WaitUntil([&] { return sheet.page == 1 && sheet.continueButton.IsEnabled(); }));
    EXPECT_EQ(vst->enabled, 3);
    EXPECT_EQ(sheet.pluginProgress.GetStringValue(), "3 / 3");
    EXPECT_TRUE(map.WaitUntil([&] {
        const auto bar = map.Find("mProgressBar");
        return bar && bar->w > 0 && map.Find("pluginProgress");
    })) << "the progress on screen: " << map.Text();

    // The guide's pages, one step back, then on to the end.
    ASSERT_TRUE(map.Click(x, "continueButton"));
    ASSERT_TRUE(map.WaitUntil([&] { return sheet.page == 2; }));
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Setup: Configuring Cubase 7");
    EXPECT_TRUE(map.WaitUntil([&] { return map.Find("mSetupScrollView").has_value(); })) << "the guide's text";
    ASSERT_TRUE(map.Click(x, "continueButton"));
    ASSERT_TRUE(map.WaitUntil([&] { return sheet.setupPage == 1; }));
    ASSERT_TRUE(map.Click(x, "skipButton"));  // "Back"
    ASSERT_TRUE(map.WaitUntil([&] { return sheet.setupPage == 0; }));
    for (int guard = 0; sheet.page == 2 && guard < 10; ++guard) {
        const int before = sheet.setupPage;
        ASSERT_TRUE(map.Click(x, "continueButton"));
        ASSERT_TRUE(map.WaitUntil([&] { return sheet.page != 2 || sheet.setupPage != before; }));
    }
    ASSERT_EQ(sheet.page, 3);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Restart Cubase 7");
    // Without the guide the sheet is shorter and its buttons higher up: a click at the
    // place the guide page drew lands beside the sheet, where its modal grab drops it.
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("textInfo2") && !map.Find("mSetupScrollView"); }))
        << "the restart page on screen: " << map.Text();
    ASSERT_TRUE(map.Click(x, "continueButton"));
    ASSERT_TRUE(map.WaitUntil([&] { return sheet.page == 4; })) << map.Text();
    EXPECT_EQ(sheet.continueButton.GetTitle(), "Finish");
    EXPECT_EQ(sheet.textInfo1.GetStringValue(), "3 plug-ins enabled");
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("connectionStatus") && map.Find("textInfo1"); }))
        << "the last page on screen: " << map.Text();
    ASSERT_TRUE(map.Click(x, "continueButton"));
    ASSERT_TRUE(map.WaitUntil([&] { return !x.IsShown("Quorvel Setup"); })) << "the sheet closes at the end";
    EXPECT_FALSE(sheet.isOpen);
    EXPECT_TRUE(x.IsShown("Quorvel Preferences"));
    delegate.hidePrefs();
}

// A guide page shows its pictures on screen, drawn from the files beside the page: the
// Ardour guide's first picture has a title bar of a colour nothing else in the sheet has.
TEST(SetupOnDesktop, AGuidePageShowsItsPictures)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    SoftwareView& page = ScannedPage<CountingManager>({{MakeDaw("Ardour7"), "Ardour7", "", {"vst"}}});
    page.mWizard.PopulateSetupGuides("SetupResourcesMac");
    SetupSheetController& sheet = page.setupSheetController();
    ShowPrefs(1);
    ASSERT_TRUE(OpenSheetFor("Ardour7")) << map.Text();
    ASSERT_TRUE(map.Click(x, "skipButton"));  // "Skip": straight to the guide
    ASSERT_TRUE(map.WaitUntil([&] { return sheet.page == 2 && map.Find("mSetupScrollView").has_value(); }));
    constexpr std::uint32_t kTitleBar = 0x333338;
    EXPECT_TRUE(map.WaitUntil([&] {
        const auto view = map.Find("mSetupScrollView");
        const std::vector<std::uint32_t> pixels = x.Grab({view->x, view->y, view->w, view->h});
        return std::count(pixels.begin(), pixels.end(), kTitleBar) > 500;
    })) << "the picture on screen";
    sheet.closeSetupSheet();
    delegate.hidePrefs();
}

// The sheet is modal to the preferences window: a click on Rescan while it is open does
// nothing, and its Cancel then removes every wrapper its run made.
TEST(SetupOnDesktop, TheSheetKeepsThePreferencesFromRescanningAndItsCancelUndoesItsRun)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    SoftwareView& page = ScannedPage<DiskManager>({{MakeDaw("Cubase 7"), "Cubase 7", "", {"vst"}}});
    const IPluginManager* const scanned = page.Manager(1);
    SetupSheetController& sheet = page.setupSheetController();
    ShowPrefs(1);
    ASSERT_TRUE(OpenSheetFor("Cubase 7")) << map.Text();
    // The sheet beside the Rescan button, so that the click reaches the preferences window.
    std::optional<Testing::WidgetMap::Widget> rescan;
    ASSERT_TRUE(map.WaitUntil([&] { return (rescan = map.Find("rescanButton")).has_value(); })) << map.Text();
    sheet.mSetupWindow->SetFrameOrigin(rescan->x + rescan->w + 20, sheet.mSetupWindow->GetFrame().y);
    ASSERT_TRUE(map.Click(x, "continueButton"));  // "Enable plug-ins"
    ASSERT_TRUE(map.WaitUntil([&] { return sheet.page == 1 && sheet.continueButton.IsEnabled(); }));
    ASSERT_EQ(WrappersOnDisk(), 3u);

    const int vst = map.RowOf("mAdvTable", "Software", "VST");
    ASSERT_GE(vst, 0) << map.Text();
    ASSERT_TRUE(map.Click(x, "mAdvTable/" + std::to_string(vst) + "/Software"));
    ASSERT_TRUE(map.Click(x, "rescanButton"));
    ASSERT_TRUE(map.Click(x, "closeButton"));  // "Cancel", after the other clicks in the X server's order
    ASSERT_TRUE(map.WaitUntil([&] { return !x.IsShown("Quorvel Setup"); }));
    EXPECT_EQ(page.currentSoftware(), "Cubase 7") << "the preferences window took no click";
    EXPECT_EQ(page.Manager(1), scanned) << "no rescan while the sheet was open";
    EXPECT_EQ(WrappersOnDisk(), 0u) << "the cancel removed the run's wrappers";
    delegate.hidePrefs();
}

// The wizard's side of the Software page shows only what the selected row asks for, also
// after a rescan that finds the DAW gone; the DAW's state reads in words.
TEST(SetupOnDesktop, ARescanLeavesNoPaneOfAGoneDawAndTheStateReadsInWords)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    ScannedPage<DiskManager>({{MakeDaw("Cubase 7"), "Cubase 7", "", {"vst"}}});
    ShowPrefs(1);
    const auto textOf = [&](const std::string& name) {
        const auto widget = map.Find(name);
        return widget ? widget->text : std::string("(none)");
    };
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("dawDetected").has_value(); })) << map.Text();
    EXPECT_EQ(textOf("mTableView/0/statusComment"), "not connected");
    EXPECT_FALSE(map.Find("mRTFPage")) << "the getting-started text gives way to the DAW's pane";

    DiskScan::sharedManager().SetItemsForTesting({});
    ASSERT_TRUE(map.Click(x, "rescanButton"));
    EXPECT_TRUE(map.WaitUntil([&] { return map.Find("mRTFPage") && !map.Find("dawDetected"); }))
        << "only the getting-started text: " << map.Text();
    EXPECT_FALSE(map.Find("mSetupButton")) << "no setup for the DAW that has gone";
    delegate.hidePrefs();
}

// A path longer than its column keeps its start and its end in view: the column takes
// the table's width and the path gives up its middle, rather than running past the edge.
TEST(SetupOnDesktop, ThePlugInTablesPathsStayInView)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    ScannedPage<DeepManager>({});
    ShowPrefs(1);
    int vst = -1;
    ASSERT_TRUE(map.WaitUntil([&] { return (vst = map.RowOf("mAdvTable", "Software", "VST")) >= 0; })) << map.Text();
    ASSERT_TRUE(map.Click(x, "mAdvTable/" + std::to_string(vst) + "/Software"));
    std::optional<Testing::WidgetMap::Widget> table, path;
    ASSERT_TRUE(map.WaitUntil([&] {
        table = map.Find("mPluginTable");
        path = map.Find("mPluginTable/1/Path");
        return table && path && table->w > 1 && path->w > 0;
    })) << map.Text();
    EXPECT_LE(path->x + path->w, table->x + table->w) << "the path's cell ends inside the table";
    EXPECT_GE(path->w, 150) << "wide enough to show the path's start and end";
    delegate.hidePrefs();
}
