// The setup sheet's walks through its pages for several DAWs, its progress, and closing
// it while it wraps, over scripted plug-in managers.
#include "Preferences/QuorvelDelegate.h"
#include "Preferences/SoftwareView.h"
#include "Preferences/tests/ShellTestSupport.h"
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/ui/Image.h"
#include "shell/AudioUnitPluginManager.h"
#include "platform/ui/Alert.h"
#include "platform/ui/RichText.h"
#include "shell/ArdourSearchPath.h"
#include "shell/DiskScan.h"
#include "shell/FailureReason.h"
#include "shell/SetupSheetController.h"
#include "shell/tests/FakePluginManager.h"
#include "testing/RunLoopUntil.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>

using namespace ShellTest;

namespace {

// Plug-ins "/p/0.so" ... of which some are native and some wrapped; records its calls.
struct WrappingManager : ShellTest::FakePluginManager {
    // Tests set this after page.Setup(), so the sheet must take the number of plug-ins when the
    // wrapping starts, not when it opens.
    int count = 0;
    // Fixed by the test: EnablePlugin and DisablePlugin leave both sets alone, so what a run did
    // has to be read from the recorded calls.
    std::set<int> native, wrapped;
    SetupSheetController* holdFirst = nullptr;  // plug-in 0 waits until this sheet is cancelled
    // Atomic because the wrapping thread sets it while the test's thread polls it.
    std::atomic<bool> entered{false};
    // Guards calls, which the wrapping thread appends to and the test's thread reads.
    mutable std::mutex lock;
    std::vector<std::string> calls;
    std::set<int> failing;               // these fail to wrap, with a cause
    std::vector<std::string> folders;    // where its wrappers lie
    int GetPlugCount() const override { return count; }
    std::string GetPlugName(int i) const override { return "P" + std::to_string(i); }
    std::string GetPlugPath(int i) const override { return "/p/" + std::to_string(i) + ".so"; }
    std::vector<std::string> GetWrapperFolders() const override { return folders; }
    bool IsSDKSupported(int i) const override { return native.count(i) > 0; }
    bool IsQuorvelled(int i) const override { return wrapped.count(i) > 0; }
    bool EnablePlugin(int i) override
    {
        // Reports that the wrapping has begun before it blocks, so a test can act while plug-in 0
        // is in progress. The ten-second limit lets a test fail instead of hanging when the cancel
        // does not come.
        if (i == 0 && holdFirst) {
            entered = true;
            Testing::WaitUntil([this] { return holdFirst->cancelled(); }, std::chrono::seconds(10));
        }
        // Recorded after the hold and before the result, so a held call appears once it is
        // released and a failing one appears as well.
        Record("enable " + std::to_string(i));
        if (failing.count(i) != 0)
            FailureReason::Set("it is broken");
        return failing.count(i) == 0;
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
        // Returns a copy made under the lock, so the caller can compare it while the wrapping
        // thread goes on.
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
};

// Does not own the manager; it points to the one the format 0 factory made last. Tests therefore
// set up the manager after PageFor, not before.
WrappingManager* g_Vst = nullptr;

// The software page with the DAW selected; its VST 2 manager is a WrappingManager.
SoftwareView& PageFor(const std::string& name, std::vector<std::string> formats, const std::string& device = "")
{
    // The factories and the scan's result have to be in place before ScanSoftware, which builds
    // the page from them.
    SetPluginManagerFactoryForTesting(0, [] {
        auto manager = std::make_unique<WrappingManager>();
        // The pointer is taken before the return hands ownership to the caller.
        g_Vst = manager.get();
        return manager;
    });
    // The other formats get plain fakes, so all recorded calls belong to the VST 2 manager.
    for (int format = 1; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, [] { return std::make_unique<ShellTest::FakePluginManager>(); });
    DiskScan::sharedManager().SetItemsForTesting({{MakeDaw(name), name, "", std::move(formats)}});
    SoftwareView& page = *Delegate().softwarePanel;
    page.ScanSoftware();
    // The scan found one DAW, so row 0 is the one named by the caller.
    page.mTableView.ClickRow(0);
    // Replaces the device list with this single entry and selects it; with an empty name the list
    // stays as the page left it.
    if (!device.empty()) {
        page.mWizard.mDevices.RemoveAllItems();
        page.mWizard.mDevices.AddItems({device});
        page.mWizard.mDevices.SelectItem(0);
    }
    return page;
}

// The resources as the build staged them, pictures drawn by the build included, for the
// scope; the root before after it.
class StagedResources {
public:
    StagedResources()
    {
        // Copies the text, because the pointer from getenv may not survive the setenv below. An
        // unset variable leaves old empty, which differs from one set to an empty string.
        if (const char* root = std::getenv("QUORVEL_ROOT"))
            old = root;
        setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
    }
    ~StagedResources()
    {
        // A variable that was unset before is removed again rather than left as an empty value.
        if (old)
            setenv("QUORVEL_ROOT", old->c_str(), 1);
        else
            unsetenv("QUORVEL_ROOT");
    }

private:
    std::optional<std::string> old;
};

void AwaitWrapped(SetupSheetController& sheet)
{
    // The end of the wrapping thread is not enough: the Continue button is enabled by work posted
    // to the run loop, which has to be run before a test can go on.
    sheet.WaitForWrapping();
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return sheet.continueButton.IsEnabled(); }));
}

TEST(SetupSheet, ACubaseWalkWrapsThenGuidesThenDiagnoses)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    g_Vst->count = 4;
    // Of plug-ins 0 to 3, number 1 is native and number 2 is wrapped already, which leaves 0 and 3
    // to enable.
    g_Vst->native = {1};
    g_Vst->wrapped = {2};
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Cubase 7 Plug-ins Setup");
    EXPECT_EQ(sheet.continueButton.GetTitle(), "Enable plug-ins");

    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 1);
    AwaitWrapped(sheet);
    EXPECT_EQ(g_Vst->Calls(), (std::vector<std::string>{"enable 0", "enable 3"})) << "native and wrapped ones are passed over";
    // The count covers what is usable, not what this run did: two newly wrapped, one native and
    // one wrapped before make 4.
    EXPECT_EQ(sheet.pluginEnabled(), 4);
    EXPECT_FALSE(sheet.greenTick.IsHidden());
    EXPECT_EQ(sheet.progressIndex.GetImage(), "Progress_2.png");

    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 2);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Setup: Configuring Cubase 7");
    // The number of guide pages is left open; the guard turns a guide that does not end into a
    // failed check instead of an endless loop.
    for (int guard = 0; sheet.page == 2 && guard < 50; ++guard)
        sheet.continueSetup();
    EXPECT_EQ(sheet.page, 3);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Restart Cubase 7");
    sheet.continueSetup();
    EXPECT_EQ(sheet.page, 4);
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Almost there...");
    EXPECT_EQ(sheet.textInfo1.GetStringValue(), "4 plug-ins enabled");
    sheet.continueSetup();
    // Continue on the diagnostic page goes from 4 straight to 6, the closed state.
    EXPECT_EQ(sheet.page, 6);
    EXPECT_FALSE(sheet.isOpen);
}

// Every picture and page the sheet names on its walk, and its FAQ, load from where the
// build staged the resources.
TEST(SetupSheet, EveryPictureAndPageItNamesLoads)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    // Set before the sheet opens and kept to the end of the test, so that GetResourcesDirectory()
    // below leads to the staged pictures.
    const StagedResources staged;
    page.Setup();
    g_Vst->count = 1;
    // A set, so a picture used on several pages is loaded once and the size at the end counts
    // different names.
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
    // Notes the pictures before each step, since a page's images are replaced by the next one. The
    // loop ends when the sheet closes or reaches page 6, or after 60 steps.
    for (int guard = 0; sheet.isOpen && sheet.page < 6 && guard < 60; ++guard) {
        note();
        sheet.continueSetup();
        // Wrapping must have finished before the next step, as Continue is not enabled until then.
        if (sheet.page == 1)
            AwaitWrapped(sheet);
    }
    // A width above zero shows that the picture was found and decoded.
    for (const std::string& name : named)
        EXPECT_GT(Platform::Image::ByReference(GetResourcesDirectory() + "/" + name).width, 0) << name;
    // Listed by name because one walk shows just the states it passes through; the broken arrow,
    // for instance, depends on the connection.
    for (const char* name : {"Arrow_Green.png", "Arrow_Broken.png", "Progress_1.png", "Progress_2.png",
                             "Progress_3.png", "Progress_4.png", "Progress_5.png", "Quorvel2.icns"})
        EXPECT_GT(Platform::Image::ByReference(GetResourcesDirectory() + "/" + name).width, 0) << name;
    // Keeps the test from passing when the walk has collected next to nothing.
    EXPECT_GE(named.size(), 4u);
}

// The completion page names each plug-in that could not be wrapped, with its cause.
TEST(SetupSheet, PluginsThatCannotBeWrappedAreNamedWithTheirCauses)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    g_Vst->count = 3;
    // Plug-ins 0 and 2 succeed and 1 fails. One failure is enough to show the red mark in place of
    // the green tick.
    g_Vst->failing = {1};
    sheet.continueSetup();
    AwaitWrapped(sheet);
    EXPECT_EQ(sheet.pluginBlacklisted(), 1);
    EXPECT_TRUE(sheet.greenTick.IsHidden());
    EXPECT_FALSE(sheet.redMark.IsHidden());
    EXPECT_EQ(sheet.textInfo3.GetStringValue(), "1 plug-in could not be enabled:\nP1: it is broken");
    sheet.closeSetupSheet();
}

// An Ardour that does not search the folder of the VST 2 wrappers gets it in its own
// settings only with the user's word; without it, the sheet says what to do in Ardour.
TEST(SetupSheet, ArdourGetsTheWrappersFolderOnlyWithTheUsersConsent)
{
    // The 7 in the configuration folder belongs to the "Ardour7" the page is opened for.
    const std::string vst = Home().Home() + "/.vst", config = ArdourSearchPath::ConfigFolder(7) + "/config";
    // The refusal comes first, because it checks that no config file exists; after a consent there
    // would be one.
    for (const Platform::AlertResponse answer : {Platform::AlertResponse::Alternate, Platform::AlertResponse::Default}) {
        SoftwareView& page = PageFor("Ardour7", {"vst", "vst3"});
        SetupSheetController& sheet = page.setupSheetController();
        page.Setup();
        g_Vst->count = 1;
        g_Vst->folders = {vst};
        Platform::TakeShownAlerts();
        // The answer is queued before Continue, since the question comes up during the wrapping
        // step.
        Platform::ScriptAlertResponse(answer);
        sheet.continueSetup();
        AwaitWrapped(sheet);
        const std::vector<Platform::AlertRequest> asked = Platform::TakeShownAlerts();
        // One question for the VST 2 folder and none for VST 3, although the DAW takes both
        // formats.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Ardour7 Plug-in Folders");
        EXPECT_EQ(asked[0].message.rfind("Ardour7 does not look for VST 2 plug-ins in ~/.vst, where Quorvel put", 0), 0u)
            << asked[0].message;
        EXPECT_NE(asked[0].message.find("Quit Ardour7 before you answer"), std::string::npos);
        if (answer == Platform::AlertResponse::Alternate) {
            EXPECT_EQ(sheet.textInfo2.GetStringValue(),
                      "In Ardour7, choose Edit > Preferences > Plugins > VST, click \"Edit\" beside \"Linux VST2 "
                      "Path:\" and add ~/.vst, then choose Window > Plugin Manager and click \"Discover New/Updated\".");
            EXPECT_FALSE(FileOrDirExists(config)) << "nothing changed without the user's word";
        } else {
            EXPECT_EQ(sheet.textInfo2.GetStringValue().rfind("Ardour7 now looks for VST 2 plug-ins in ~/.vst.", 0), 0u);
            // The leading colon and closing quote show that the folder was added at the end of an
            // existing list, not put in place of it.
            EXPECT_NE(Testing::ReadFile(config).find(":" + vst + "\""), std::string::npos) << Testing::ReadFile(config);
        }
        EXPECT_FALSE(sheet.textInfo2.IsHidden());
        sheet.closeSetupSheet();
    }
    std::string why;
    // There was no config before the consent, so undoing has to remove the file altogether, which
    // also leaves the home folder as it was for later tests.
    EXPECT_TRUE(ArdourSearchPath::UndoAll(why)) << why;
    EXPECT_FALSE(FileOrDirExists(config));
}

// REAPER's settings are not changed: the sheet says what to add, and only for a folder it
// does not search.
TEST(SetupSheet, REAPERIsToldOnlyOfFoldersItDoesNotSearch)
{
    // The first folder lies below ~/.vst, which counts as searched along with its subfolders, so
    // nothing is told. The second is outside and must be named in full.
    const std::pair<std::string, std::string> cases[] = {
        {Home().Home() + "/.vst/synths", ""},
        {"/opt/plugins/vst", "In REAPER, choose Options > Preferences > Plug-ins > VST, add /opt/plugins/vst to the VST "
                             "plug-in paths (separated by \";\") and click \"Re-scan\"."}};
    for (const auto& [folder, told] : cases) {
        SoftwareView& page = PageFor("REAPER", {"vst", "vst3"});
        SetupSheetController& sheet = page.setupSheetController();
        page.Setup();
        g_Vst->count = 1;
        g_Vst->folders = {folder};
        Platform::TakeShownAlerts();
        sheet.continueSetup();
        AwaitWrapped(sheet);
        EXPECT_TRUE(Platform::TakeShownAlerts().empty()) << "nothing to ask";
        // A hidden field counts as no message, whatever text it may still hold.
        EXPECT_EQ(sheet.textInfo2.IsHidden() ? "" : sheet.textInfo2.GetStringValue(), told) << folder;
        sheet.closeSetupSheet();
    }
}

// Ardour and REAPER, as their desktop entries name them, find their guides, whose pages
// and every picture the pages show ship in the resources.
TEST(SetupSheet, ArdourAndREAPERFindTheirGuidesAndEveryPageAndPictureShips)
{
    Wizard& wizard = Delegate().softwarePanel->mWizard;
    // Held in an optional so that the staged root can be given up before the test ends.
    std::optional<StagedResources> staged(std::in_place);
    // The guides are read again now that the root has changed.
    wizard.PopulateSetupGuides("SetupResourcesMac");
    // The names come with and without a space before the version, and one has no version; each has
    // to find a guide.
    for (const char* daw : {"Ardour7", "Ardour 8", "REAPER"}) {
        wizard.LoadSoftwareStartPage(daw);
        EXPECT_TRUE(wizard.mSetupButton.IsEnabled()) << daw;
        EXPECT_EQ(wizard.mSetupButton.GetTitle(), std::string("Setup ") + daw);
        // The name stands between a first strong isolate and a pop isolate, after a left-to-right
        // mark, so a name in a right-to-left script cannot reorder the words around it.
        EXPECT_EQ(wizard.dawDetected.GetStringValue(), "\u200E\u2068" + std::string(daw) + "\u2069 detected");
    }
    int pictures = 0;
    for (const auto& guide : wizard.SetupGuides()) {
        for (int i = 0; i < guide->size(); ++i) {
            // The page's path is appended without a slash between, unlike the picture names.
            const std::string file = GetResourcesDirectory() + guide->getPage(i)->pathToRTFFile;
            const std::string text = Testing::ReadFile(file);
            EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u) << file;
            for (const std::string& picture : Platform::RichTextPictures(text)) {
                // Pictures are looked up beside their page: the part of the path up to and
                // including the last slash is kept, so "/r/guide/a.rtf" gives "/r/guide/".
                EXPECT_GT(Platform::Image::ByReference(file.substr(0, file.rfind('/') + 1) + picture).width, 0)
                    << picture << " of " << file;
                ++pictures;
            }
        }
    }
    // Without a minimum, guides that were not found or showed no pictures would pass unnoticed.
    EXPECT_GE(pictures, 5);
    // The old root has to be back before the guides are loaded again, so that the wizard, which
    // outlives this test, does not keep the staged ones.
    staged.reset();
    wizard.PopulateSetupGuides("SetupResourcesMac");
}

TEST(SetupSheet, ReasonSkipsTheWrappingAndBackReturnsToTheStart)
{
    SoftwareView& page = PageFor("Reason 6", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    EXPECT_EQ(sheet.pageTitle.GetStringValue(), "Reason 6 Setup");
    EXPECT_EQ(sheet.textInfo1.GetStringValue(), "You will now be guided through a setup process.");
    sheet.continueSetup();
    // Page 1, the wrapping, is left out, so the manager gets no calls.
    EXPECT_EQ(sheet.page, 2);
    EXPECT_TRUE(g_Vst->Calls().empty());
    // On the first guide page Back has no earlier guide page to go to and returns to page 0, past
    // the wrapping page that was not used.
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
    // The first Continue handles the mapping and stays on page 0; the changed title shows that the
    // plug-in step is now the one waiting.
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
    // Set by hand because no wrapping runs here. With 40 in all, 10 done gives 10 / 40 = 25
    // percent.
    sheet.nbPlugins = 40;
    sheet.refreshUI("/a/b/Foo.so", 10);
    EXPECT_DOUBLE_EQ(sheet.progressValue, 25.0);
    EXPECT_EQ(sheet.pluginProgress.GetStringValue(), "10 / 40");
    // Just the file name is shown, without its folders.
    EXPECT_EQ(sheet.wrappedPlugin.GetStringValue(), "Foo.so");
}

TEST(SetupSheet, ClosingWhileWrappingStopsAndUndoesOnlyThisRun)
{
    SoftwareView& page = PageFor("Cubase 7", {"vst"});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    g_Vst->count = 3;
    g_Vst->wrapped = {2};  // wrapped before: stays wrapped
    // Must be set before Continue starts the thread that reads it.
    g_Vst->holdFirst = &sheet;
    sheet.continueSetup();
    // Makes sure plug-in 0 is in progress; closing sooner could cancel before any call, and there
    // would be nothing to undo.
    Testing::WaitUntil([] { return g_Vst->entered.load(); }, std::chrono::seconds(10));
    // Closing cancels, which releases the held call; the wrapping then ends and its one wrapper is
    // removed. Plug-in 2 gets no disable because this run did not wrap it.
    sheet.closeSetupSheet();
    EXPECT_EQ(g_Vst->Calls(), (std::vector<std::string>{"enable 0", "disable 0"}))
        << "the wrapping stopped before plug-in 1 and the undo waited for it";
    EXPECT_FALSE(sheet.isOpen);
    Testing::RunLoopFor(20);  // posted progress after the close changes nothing
    EXPECT_EQ(sheet.page, 1);
}

} // namespace
