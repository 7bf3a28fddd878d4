// The setup sheet's walks through its pages for several DAWs, its progress, and closing
// it while it wraps, over scripted plug-in managers.
#include "Preferences/QuorvelDelegate.h"
#include "Preferences/SoftwareView.h"
#include "Preferences/tests/ShellTestSupport.h"
#include "common/Folders.h"
#include "platform/ui/Image.h"
#include "shell/AudioUnitPluginManager.h"
#include "shell/DiskScan.h"
#include "shell/SetupSheetController.h"
#include "shell/tests/FakePluginManager.h"
#include "testing/RunLoopUntil.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

using namespace ShellTest;

namespace {

// Plug-ins "/p/0.so" ... of which some are native and some wrapped; records its calls.
struct WrappingManager : ShellTest::FakePluginManager {
    int count = 0;
    std::set<int> native, wrapped;
    SetupSheetController* holdFirst = nullptr;  // plug-in 0 waits until this sheet is cancelled
    std::atomic<bool> entered{false};
    mutable std::mutex lock;
    std::vector<std::string> calls;
    int GetPlugCount() const override { return count; }
    std::string GetPlugPath(int i) const override { return "/p/" + std::to_string(i) + ".so"; }
    bool IsSDKSupported(int i) const override { return native.count(i) > 0; }
    bool IsQuorvelled(int i) const override { return wrapped.count(i) > 0; }
    bool EnablePlugin(int i) override
    {
        if (i == 0 && holdFirst) {
            entered = true;
            Testing::WaitUntil([this] { return holdFirst->cancelled(); }, std::chrono::seconds(10));
        }
        Record("enable " + std::to_string(i));
        return true;
    }
    bool DisablePlugin(int i) override
    {
        Record("disable " + std::to_string(i));
        return true;
    }
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
};

WrappingManager* g_Vst = nullptr;

// The software page with the DAW selected; its VST 2 manager is a WrappingManager.
SoftwareView& PageFor(const std::string& name, std::vector<std::string> formats, const std::string& device = "")
{
    SetPluginManagerFactoryForTesting(0, [] {
        auto manager = std::make_unique<WrappingManager>();
        g_Vst = manager.get();
        return manager;
    });
    for (int format = 1; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, [] { return std::make_unique<ShellTest::FakePluginManager>(); });
    DiskScan::sharedManager().SetItemsForTesting({{MakeDaw(name), name, "", std::move(formats)}});
    SoftwareView& page = *Delegate().softwarePanel;
    page.ScanSoftware();
    page.mTableView.ClickRow(0);
    if (!device.empty()) {
        page.mWizard.mDevices.RemoveAllItems();
        page.mWizard.mDevices.AddItems({device});
        page.mWizard.mDevices.SelectItem(0);
    }
    return page;
}

void AwaitWrapped(SetupSheetController& sheet)
{
    sheet.WaitForWrapping();
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return sheet.continueButton.IsEnabled(); }));
}

TEST(SetupSheet, ACubaseWalkWrapsThenGuidesThenDiagnoses)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    g_Vst->count = 4;
    g_Vst->native = {1};
    g_Vst->wrapped = {2};
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Cubase 7 Plug-ins Setup");
    EXPECT_EQ(sheet.continueButton.GetTitle(), "Enable plug-ins");

    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 1);
    AwaitWrapped(sheet);
    EXPECT_EQ(g_Vst->Calls(), (std::vector<std::string>{"enable 0", "enable 3"})) << "native and wrapped ones are passed over";
    EXPECT_EQ(sheet.pluginEnabled(), 4);
    EXPECT_FALSE(sheet.greenTick.IsHidden());
    EXPECT_EQ(sheet.progressIndex.GetImage(), "Progress_2.png");

    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 2);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Setup: Configuring Cubase 7");
    for (int guard = 0; sheet.page == 2 && guard < 50; ++guard)
        sheet.continueSetup();
    EXPECT_EQ(sheet.page, 3);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Restart Cubase 7");
    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 4);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Almost there...");
    EXPECT_EQ(sheet.textInfo1.GetStringValue(), "4 plug-ins enabled");
    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 6);
    EXPECT_FALSE(sheet.isOpen);
}

// Every picture and page the sheet names on its walk, and its FAQ, load from where the
// build staged the resources.
TEST(SetupSheet, EveryPictureAndPageItNamesLoads)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    const char* saved = std::getenv("QUORVEL_ROOT");
    const std::string old = saved ? saved : "";
    setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
    page.Setup();
    g_Vst->count = 1;
    std::set<std::string> named;
    auto note = [&] {
        for (const Platform::ImageView* view : {&sheet.progressIndex, &sheet.connectionStatus, &sheet.quorvelIcon})
            if (!view->GetImage().empty())
                named.insert(view->GetImage());
    };
    note();
    sheet.onPressHelp();
    EXPECT_NE(sheet.rtfText.find("{\\rtf1"), std::string::npos) << "the FAQ page";
    sheet.skipSetup();
    for (int guard = 0; sheet.isOpen && sheet.page < 6 && guard < 60; ++guard) {
        note();
        sheet.continueSetup();
        if (sheet.page == 1)
            AwaitWrapped(sheet);
    }
    for (const std::string& name : named)
        EXPECT_GT(Platform::Image::ByReference(GetResourcesDirectory() + "/" + name).width, 0) << name;
    for (const char* name : {"Arrow_Green.png", "Arrow_Broken.png", "Progress_1.png", "Progress_2.png",
                             "Progress_3.png", "Progress_4.png", "Progress_5.png", "Quorvel2.icns"})
        EXPECT_GT(Platform::Image::ByReference(GetResourcesDirectory() + "/" + name).width, 0) << name;
    EXPECT_GE(named.size(), 4u);
    if (saved)
        setenv("QUORVEL_ROOT", old.c_str(), 1);
    else
        unsetenv("QUORVEL_ROOT");
}

TEST(SetupSheet, ReasonSkipsTheWrappingAndBackReturnsToTheStart)
{
    SoftwareView& page = PageFor("Reason 6", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Reason 6 Setup");
    EXPECT_EQ(sheet.textInfo1.GetStringValue(), "You will now be guided through a setup process.");
    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 2);
    EXPECT_TRUE(g_Vst->Calls().empty());
    sheet.skipSetup();  // Back on the first guide page
    EXPECT_EQ(sheet.page, 0);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Reason 6 Setup");
    sheet.continueSetup();
    for (int guard = 0; sheet.page == 2 && guard < 50; ++guard)
        sheet.continueSetup();
    EXPECT_EQ(sheet.page, 4) << "no restart page";
    EXPECT_TRUE(sheet.textInfo1.IsHidden()) << "no plug-in count";
}

TEST(SetupSheet, LiveWithSolvaneInstallsTheMappingFirst)
{
    SoftwareView& page = PageFor("Ableton Live 8", {"vst"}, "Solvane");
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    EXPECT_EQ(sheet.continueButton.GetTitle(), "Setup Mapping");
    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 0);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Ableton Live 8 Plug-ins Setup");
    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 1) << "the next Continue wraps";
    AwaitWrapped(sheet);
}

TEST(SetupSheet, ProgressShowsTheShareDone)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    sheet.nbPlugins = 40;
    sheet.refreshUI("/a/b/Foo.so", 10);
    EXPECT_DOUBLE_EQ(sheet.progressValue, 25.0);
    EXPECT_EQ(sheet.pluginProgress.GetStringValue(), "10 / 40");
    EXPECT_EQ(sheet.wrappedPlugin.GetStringValue(), "Foo.so");
}

TEST(SetupSheet, ClosingWhileWrappingStopsAndUndoesOnlyThisRun)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    g_Vst->count = 3;
    g_Vst->wrapped = {2};  // wrapped before: stays wrapped
    g_Vst->holdFirst = &sheet;
    sheet.continueSetup();
    Testing::WaitUntil([] { return g_Vst->entered.load(); }, std::chrono::seconds(10));
    sheet.closeSetupSheet();
    EXPECT_EQ(g_Vst->Calls(), (std::vector<std::string>{"enable 0", "disable 0"}))
        << "the wrapping stopped before plug-in 1 and the undo waited for it";
    EXPECT_FALSE(sheet.isOpen);
    Testing::RunLoopFor(20);  // posted progress after the close changes nothing
    EXPECT_EQ(sheet.page, 1);
}

} // namespace
