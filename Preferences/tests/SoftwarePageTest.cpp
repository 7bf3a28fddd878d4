// The software page and the setup wizard in a temporary system root holding DAW bundles
// and the project's staged resources (the guide file, its pages, the pictures): the DAW
// table, the format table, the wizard's panes, the setup and the connection lights.
#include "Preferences/tests/ShellTestSupport.h"

#include "Preferences/SoftwareView.h"
#include "server/app/tests/ListedUnits.h"
#include "shell/DiskScan.h"
#include "shell/AudioUnitPluginManager.h"
#include "shell/tests/FakePluginManager.h"
#include "shell/SetupSheetController.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace ShellTest;

namespace {

// A manager that finds a given number of plug-ins.
struct CountingManager : ShellTest::FakePluginManager {
    // The tests give each format a different number, so a sum or a table's size tells which
    // managers it came from.
    int count;
    explicit CountingManager(int n) : count(n) {}
    int GetPlugCount() const override { return count; }
};

// Writes the bundle and returns the record a scan would give for it. The root is shared by the
// tests: with icon false no picture is written, but one left under the same name by an earlier
// call is not removed either.
DawInfo Daw(const std::string& name, std::vector<std::string> plugins = {"au", "vst"}, bool icon = true,
            const std::string& guid = "")
{
    return {MakeDaw(name, icon), name, guid, std::move(plugins)};
}

// Reads the rows in the order shown, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> Names(ItemTable& table)
{
    std::vector<std::string> names;
    for (int row = 0; row < table.NumberOfRows(); ++row)
        names.push_back(Platform::TableValueText(table.CellValue(row, "Software")));
    return names;
}

// One flag for each pane in index order, true for hidden; a single false therefore means that just
// that pane shows.
std::vector<bool> HiddenPanes(Wizard& wizard)
{
    std::vector<bool> hidden;
    for (int pane = 0; pane < Wizard::PANES; ++pane)
        hidden.push_back(wizard.Pane(pane).IsHidden());
    return hidden;
}

// The page after a scan that finds these DAWs, with managers that find 1, 2, 3 and 4
// plug-ins (VST 2, Audio Unit, RTAS, VST3).
SoftwareView& ScannedPage(std::vector<DawInfo> daws)
{
    // The factories must be set before the scan that calls them. Each one copies its format
    // number, because later scans call it again after this loop has ended.
    for (int format = 0; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, [format] { return std::make_unique<CountingManager>(format + 1); });
    DiskScan::sharedManager().SetItemsForTesting(std::move(daws));
    // The page belongs to the one delegate and outlives the test, so each caller scans its own
    // DAWs into it before checking anything.
    SoftwareView& page = *Delegate().softwarePanel;
    page.ScanSoftware();
    return page;
}

} // namespace

TEST(SoftwarePage, DawsWithAnIconAreListedByNameThenAdvanced)
{
    // The DAWs come unsorted and Broken has no picture file. The list must sort the other two,
    // leave Broken out and put Advanced last, although by name it would come first.
    SoftwareView& page = ScannedPage({Daw("Studio One"), Daw("Broken", {}, false), Daw("Cubase 7")});
    EXPECT_EQ(Names(page.mTableView), (std::vector<std::string>{"Cubase 7", "Studio One", "Advanced"}));
    EXPECT_EQ(Names(page.mAdvTable), (std::vector<std::string>{"Audio Units", "RTAS", "VST", "VST3"}));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(std::get<Platform::Image>(page.mAdvTable.CellValue(row, "SoftwareIcon")).IsValid()) << row;
    EXPECT_TRUE(page.removeButton.IsEnabled());
    EXPECT_EQ(page.mTableView.GetSelectedRow(), 0);
    // U+2068 and U+2069 isolate the name's text direction from the rest of the sentence, and
    // U+200E before them makes the sentence start left to right.
    EXPECT_EQ(page.mWizard.dawDetected.GetStringValue(), "\u200E\u2068Cubase 7\u2069 detected") << "the project's Cubase guide";
    EXPECT_EQ(page.mWizard.mSetupButton.GetTitle(), "Setup Cubase 7");
    // Pane 0 is the one for a selected DAW; other tests here see pane 1 for a format row and pane
    // 2 for Advanced.
    EXPECT_EQ(HiddenPanes(page.mWizard), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(page.mTableView.getImage("Advanced").path, Resources() + "/midi.png");
}

// A DAW found the Linux way has no bundle: it is listed with the picture its desktop
// entry names (a file path, or an icon of the theme's folders), or with none.
TEST(SoftwarePage, DawsInstalledTheLinuxWayAreListedWithTheirEntrysPicture)
{
    const std::string share = Home().Root() + "/linux-share";
    std::filesystem::create_directories(share + "/applications");
    std::filesystem::create_directories(share + "/icons/hicolor/48x48/apps");
    const std::string png = share + "/icons/hicolor/48x48/apps/alpha-daw.png";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_surface_write_to_png(surface, png.c_str());
    cairo_surface_destroy(surface);
    // Writes a desktop entry and returns a record whose path is that .desktop file instead of a
    // bundle folder. The icon text is either a theme name without folder and extension, or a full
    // path.
    auto entry = [&](const std::string& id, const std::string& icon) {
        const std::string path = share + "/applications/" + id + ".desktop";
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true\nIcon=" << icon
                            << "\n";
        return DawInfo{path, id, "", {"vst"}};
    };
    const char* before = std::getenv("XDG_DATA_DIRS");
    // The value is copied because setenv may invalidate the pointer getenv returned; afterwards
    // that pointer only tells whether the variable was set at all.
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_DIRS", share.c_str(), 1);
    SoftwareView& page = ScannedPage({entry("Alpha", "alpha-daw"), entry("Bare", "nothing-by-that-name"),
                                      entry("ByPath", png), Daw("Broken", {}, false)});
    // Put back as soon as the scan is done, and removed if it was not set before, since an empty
    // variable is not the same as none. The picture of Alpha is still expected below, so its path
    // has to be found during the scan.
    before ? setenv("XDG_DATA_DIRS", saved.c_str(), 1) : unsetenv("XDG_DATA_DIRS");

    EXPECT_EQ(Names(page.mTableView), (std::vector<std::string>{"Alpha", "Bare", "ByPath", "Advanced"}));
    EXPECT_EQ(page.mTableView.getImage("Alpha").path, png);
    EXPECT_TRUE(page.mTableView.getImage("Alpha").IsValid());
    EXPECT_EQ(page.mTableView.getImage("ByPath").path, png);
    // An entry whose icon is found nowhere stays in the list with an empty path, while the bundle
    // Broken is dropped for lacking its picture.
    EXPECT_EQ(page.mTableView.getImage("Bare").path, "");
}

TEST(SoftwarePage, WithoutDawsTheGettingStartedPageShows)
{
    SoftwareView& page = ScannedPage({});
    EXPECT_EQ(Names(page.mTableView), std::vector<std::string>{"Advanced"});
    // Advanced is the only row left and is no DAW, so there is nothing to remove.
    EXPECT_FALSE(page.removeButton.IsEnabled());
    EXPECT_EQ(page.mWizard.mRTFPage.GetPath(), Resources() + "/gettingstarted.rtf");
    EXPECT_NE(page.mWizard.mRTFPage.GetText().find("Getting started"), std::string::npos);
}

TEST(SoftwarePage, ARescanKeepsTheSelectedRowWhileItExists)
{
    SoftwareView& page = ScannedPage({Daw("Cubase 7"), Daw("Reason 6"), Daw("Studio One")});
    // Rows 0 to 2 are the DAWs and row 3 is Advanced. The DAW list is the same at the next scan,
    // so row 2 must stay selected.
    page.mTableView.ClickRow(2);
    EXPECT_EQ(page.currentSoftware(), "Studio One");
    page.ScanSoftware();
    EXPECT_EQ(page.mTableView.GetSelectedRow(), 2);
    DiskScan::sharedManager().SetItemsForTesting({Daw("Cubase 7")});
    // The shorter list is not read until the next scan, so the table still has its four rows and
    // row 2 can be clicked. After the scan only rows 0 and 1 exist, and the selection goes to the
    // first row, not to the nearest one left.
    page.mTableView.ClickRow(2);
    page.ScanSoftware();  // two rows now: Cubase 7 and Advanced
    EXPECT_EQ(page.mTableView.GetSelectedRow(), 0);
    EXPECT_EQ(page.currentSoftware(), "Cubase 7");
}

TEST(SoftwarePage, SetupSumsThePlugInsOfTheDawsFormats)
{
    // The format "other" has no manager here: it adds nothing to the sum but stays in the sheet's
    // list.
    SoftwareView& page = ScannedPage({Daw("Cubase 7", {"au", "vst", "other"})});
    page.mWizard.mSetupButton.Click();
    ASSERT_TRUE(page.setupSheetController().isOpen);
    EXPECT_EQ(page.setupSheetController().nbPlugins, 2 + 1) << "Audio Units 2, VST 2 1";
    EXPECT_EQ(page.setupSheetController().pluginList, (std::vector<std::string>{"au", "vst", "other"}));
    // The sheet must be closed before the next Setup(), which does nothing while it is open; the
    // checks below would then see the first run's numbers.
    page.setupSheetController().closeSetupSheet();

    // Advanced stands for no DAW and so has no formats: the count must go back to 0 and the list
    // must be emptied, with nothing kept from Cubase 7.
    page.mTableView.ClickRow(1);  // "Advanced"
    page.Setup();
    EXPECT_EQ(page.setupSheetController().nbPlugins, 0);
    EXPECT_TRUE(page.setupSheetController().pluginList.empty());
}

// The open sheet works on the page's managers: a rescan or a second setup meanwhile
// changes nothing, and both work again once it is closed.
TEST(SoftwarePage, WhileTheSetupSheetIsOpenNoRescanOrSecondSetupRuns)
{
    // The two DAWs have no format in common, so the sheet's list shows which of them it was filled
    // for.
    SoftwareView& page = ScannedPage({Daw("Cubase 7", {"vst"}), Daw("Studio One", {"au"})});
    SetupSheetController& sheet = page.setupSheetController();
    page.Setup();
    ASSERT_TRUE(sheet.isOpen);
    // Keeps the address to tell whether a scan replaced the manager; it is only compared, not
    // followed.
    const IPluginManager* const scanned = page.Manager(1);
    page.rescanButton.Click();
    EXPECT_EQ(page.Manager(1), scanned);
    // The selection does move to the second DAW, so the unchanged list below comes from Setup()
    // refusing to run and not from the old row.
    page.mTableView.ClickRow(1);  // "Studio One"
    page.Setup();
    EXPECT_EQ(sheet.pluginList, std::vector<std::string>{"vst"}) << "the first run's sheet";

    sheet.closeSetupSheet();
    page.Setup();
    EXPECT_EQ(sheet.pluginList, std::vector<std::string>{"au"});
    sheet.closeSetupSheet();
    page.rescanButton.Click();
    // Different addresses prove a new manager: the previous scan's managers are still alive when
    // the new ones are made, so an address cannot be used again at once.
    EXPECT_NE(page.Manager(1), scanned);
}

TEST(SoftwarePage, AFormatRowShowsItsManagersPlugInsOnlyInThePlugInPane)
{
    SoftwareView& page = ScannedPage({Daw("Cubase 7")});
    // Manager() numbers the formats differently from the factories: 0 is Audio Units, 1 VST, 2
    // VST3 and 3 RTAS, while factory 0 makes VST 2 and factory 1 Audio Unit. The rows are sorted
    // by name, so a third order applies and each row needs its manager spelled out.
    const struct {
        int row;
        int manager;
    } cases[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}};  // Audio Units, RTAS, VST, VST3
    for (const auto& c : cases) {
        page.mAdvTable.ClickRow(c.row);
        EXPECT_EQ(page.mPluginTable.Source(), page.Manager(c.manager)) << c.row;
        EXPECT_EQ(HiddenPanes(page.mWizard), (std::vector<bool>{true, false, true, true})) << c.row;
    }
    // The last row clicked was 3, which is Manager(2). Factory 3 made it with a count of 3 + 1 =
    // 4.
    EXPECT_EQ(page.mPluginTable.items().size(), 4u) << "the VST3 manager's four";
}

TEST(SoftwarePage, AdvancedShowsTheMidiPaneWithItsPortsAndChannels)
{
    SoftwareView& page = ScannedPage({Daw("Cubase 7")});
    // With a single DAW in row 0, Advanced is row 1.
    page.mTableView.ClickRow(1);
    Wizard& wizard = page.mWizard;
    EXPECT_EQ(HiddenPanes(wizard), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(wizard.mMidiIn.Entries(), (std::vector<std::string>{"Off", "All", "Quorvel MIDI"}));
    EXPECT_EQ(wizard.mMidiOut.Entries(), (std::vector<std::string>{"Off", "Quorvel MIDI"}));
    EXPECT_EQ(wizard.mMidiIn.GetSelectedIndex(), 2) << "the stored port, Quorvel MIDI";

    // Entry 0 is "Off", stored at once as -3. The newline in the searched text keeps a longer
    // number that starts with -3 from matching.
    wizard.mMidiOut.Choose(0);
    EXPECT_NE(PrefsText().find("MIDIOut=-3\n"), std::string::npos);

    // Taken before the click because the matrix has counted its earlier updates too; only the
    // difference of 16 matters.
    const int updates = wizard.mChannelMatrix.CellUpdates();
    // Tags count from 1 and channels from 0: tag 5 is channel 4, shown in row 0, column 4 of the
    // matrix.
    wizard.mChannelMatrix.ClickCellWithTag(5);
    EXPECT_TRUE(App().IsMidiChannelEnabled(4));
    EXPECT_EQ(wizard.mChannelMatrix.GetCellState(0, 4), 1);
    EXPECT_EQ(wizard.mChannelMatrix.CellUpdates(), updates + 16) << "all sixteen shown anew";

    // The first click turns the checkbox on and enables the heartbeat box, which can then be
    // ticked. The second click turns it off again: that must disable the heartbeat box without
    // clearing its tick.
    wizard.mHUICheckbox.Click();
    EXPECT_TRUE(wizard.mHUIHeartbeat.IsEnabled());
    wizard.mHUIHeartbeat.Click();
    wizard.mHUICheckbox.Click();
    EXPECT_FALSE(wizard.mHUIHeartbeat.IsEnabled());
    EXPECT_EQ(wizard.mHUIHeartbeat.GetState(), 1) << "disabled, but its state kept";
}

TEST(SoftwarePage, TheLightsFollowTheClientsOfTheDawsIdentity)
{
    // Live 9 gets an identity and Reason 6 none. Sorted by name, Live 9 is row 0 and Reason 6 row
    // 1.
    SoftwareView& page = ScannedPage({Daw("Live 9", {}, true, "{11111111-2222-3333-4444-555555555555}"),
                                      Daw("Reason 6")});
    TableView& table = page.mTableView;
    EXPECT_EQ(std::get<Platform::Image>(table.CellValue(0, "Status")), Platform::Image::Blank(12, 12))
        << "Live shows no light while not connected";
    EXPECT_EQ(std::get<Platform::Image>(table.CellValue(1, "Status")).path, Resources() + "/ball_RedMarble.png");
    // Sets the light by hand, without any client, so that the update below has something to
    // correct.
    table.setStatus(true, "Live 9");
    EXPECT_EQ(std::get<Platform::Image>(table.CellValue(0, "Status")).path, Resources() + "/ball_GreenMarble.png");
    EXPECT_TRUE(table.getStatus("Live 9"));
    // Looks the clients up again by identity. None is connected, so the light set by hand must go
    // out, and the setup sheet is told as well.
    page.updateConnectionStatus();
    EXPECT_FALSE(table.getStatus("Live 9")) << "no client of that identity is connected";
    EXPECT_EQ(page.setupSheetController().StatusUpdates(), 1);
}

TEST(SoftwarePage, AClientConnectingRefreshesTheLightsOnTheMainThread)
{
    SoftwareView& page = ScannedPage({Daw("Cubase 7")});
    // The sheet is shared with the other tests and may have counted updates already, so the checks
    // are relative to this number.
    const int before = page.setupSheetController().StatusUpdates();
    // Plays a client that connects on another thread. join() makes sure the callback has returned
    // before the count is read, so an unchanged count means the work was posted and not merely
    // late.
    std::thread([] { QuorvelDelegate::ConnectionCallback(nullptr); }).join();
    EXPECT_EQ(page.setupSheetController().StatusUpdates(), before) << "only posted";
    // Runs the posted refresh on this thread, which plays the main thread.
    RunMain();
    EXPECT_EQ(page.setupSheetController().StatusUpdates(), before + 1);
}

namespace {

// The number of CountedManager objects alive, kept by their constructor and destructor. Managers
// of other types, left by earlier tests, are not in it.
int g_Alive = 0;

struct CountedManager : ShellTest::FakePluginManager {
    CountedManager() { ++g_Alive; }
    ~CountedManager() override { --g_Alive; }
};

} // namespace

TEST(SoftwarePage, ARescanFreesTheOldManagersOnlyAfterTheTablesLeftThem)
{
    for (int format = 0; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, [] { return std::make_unique<CountedManager>(); });
    // Four formats make four counted managers a scan. The first scan leaves 4 alive and the second
    // 8, as the old four are kept. The third makes four more and frees the first four, so 8
    // remain; freeing at once would leave 4.
    DiskScan::sharedManager().SetItemsForTesting({Daw("Cubase 7")});
    SoftwareView& page = *Delegate().softwarePanel;
    page.ScanSoftware();
    // Row 3 is VST3, so the plug-in table now points to a manager the next scan will replace. Were
    // it freed before the table is given another, the table would be left with a dangling pointer.
    page.mAdvTable.ClickRow(3);
    IPluginManager* shown = page.mPluginTable.Source();
    page.ScanSoftware();
    EXPECT_EQ(page.mPluginTable.Source(), page.Manager(0)) << "the table shows the new Audio Unit manager";
    EXPECT_NE(page.mPluginTable.Source(), shown);
    EXPECT_GE(g_Alive, 8) << "the previous scan's managers outlive the refill";
    page.ScanSoftware();
    EXPECT_EQ(g_Alive, 8) << "and go with the next one";
    // Takes the four factories away again, so that later scans make no counted managers.
    for (int format = 0; format < 4; ++format)
        SetPluginManagerFactoryForTesting(format, {});
}

// The wizard ------------------------------------------------------------------------------

TEST(Wizard, TheProjectsGuidesAreReadAndFoundByRootNameAndController)
{
    Wizard& wizard = Delegate().softwarePanel->mWizard;
    ASSERT_FALSE(wizard.SetupGuides().empty());
    // The name is reduced to its root "Cubase 5" before the guides are searched.
    wizard.LoadSoftwareStartPage("Cubase 5.1");
    wizard.mDevices.SelectItem(3);  // "Solvane"
    auto guide = wizard.currentSetupGuide();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->name(), "Cubase 5");
    // The guide found is the one for all hardware, although a particular controller is selected: a
    // controller needs no guide of its own.
    EXPECT_EQ(guide->device(), "All hardware");
    // Stops the test here if there are no pages, since the loop below would then check nothing and
    // pass.
    ASSERT_GT(guide->size(), 0);
    // Pages run from 0 to size() - 1; the index just past the end gives null.
    EXPECT_EQ(guide->getPage(guide->size()), nullptr);
    for (int i = 0; i < guide->size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(Resources() + guide->getPage(i)->pathToRTFFile))
            << guide->getPage(i)->pathToRTFFile;

    // The root name here is "Pro Tools 11+", for which no guide is found: the sentence says so,
    // the button is disabled and the box hidden.
    wizard.LoadSoftwareStartPage("Pro Tools 10");
    EXPECT_EQ(wizard.dawDetected.GetStringValue(),
              "\u200E\u2068Pro Tools 10\u2069 detected, but we couldn't locate a setup guide for it.");
    EXPECT_FALSE(wizard.mSetupButton.IsEnabled());
    EXPECT_TRUE(wizard.mBox.IsHidden());
}

// A DAW's name comes from its desktop entry: a right-to-left mark or override in it, or a
// right-to-left name, must not turn the sentence about it around. The name stands
// isolated, without its controls, after a left-to-right mark.
TEST(SoftwarePage, ADawsNameCannotTurnTheSentenceAboutItAround)
{
    Wizard& wizard = Delegate().softwarePanel->mWizard;
    // The first three names carry a right-to-left mark, an override and an isolate, which must
    // vanish from the text. The last has Hebrew letters, which are part of the name and must stay.
    // None of the four has a guide, so the same sentence is expected for each.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"\u200FPro Tools 10", "Pro Tools 10"},
        {"Pro Tools\u202E 10", "Pro Tools 10"},
        {"\u2067Pro Tools 10", "Pro Tools 10"},
        {"\u05D0\u05D1 10", "\u05D0\u05D1 10"},
    };
    for (const auto& c : cases) {
        wizard.LoadSoftwareStartPage(c.name);
        EXPECT_EQ(wizard.dawDetected.GetStringValue(), std::string("\u200E\u2068") + c.shown +
                                                           "\u2069 detected, but we couldn't locate a setup guide for it.")
            << c.name;
    }
}

TEST(Wizard, RootNamesFollowTheFirstRuleThatMatches)
{
    Wizard& wizard = Delegate().softwarePanel->mWizard;
    // "Live 9 Logic" fits two rules, and the one for Live must win. "Pro Tools 10" needs a
    // narrower rule tried before the one that serves "Pro Tools HD". "Bitwig Studio" fits none and
    // keeps its full name.
    const std::pair<const char*, const char*> cases[] = {
        {"Live 9 Logic", "Live"},         {"Pro Tools 10", "Pro Tools 11+"}, {"Pro Tools HD", "Pro Tools"},
        {"Logic Pro X", "Logic Pro"},     {"REAPER64", "Reaper"},            {"Cubase 7", "Cubase 5"},
        {"Ardour7", "Ardour"},            {"Ardour 8.4", "Ardour"},          {"Bitwig Studio", "Bitwig Studio"}};
    for (const auto& [name, root] : cases) {
        wizard.setDAWSelected(name);
        EXPECT_EQ(wizard.rootDAWname(), root) << name;
    }
}

TEST(Wizard, TheControllerListOffersGlimtroveOnlyForLiveAndPreselectsTheLongestTitle)
{
    // The unit must be listed before the page loads, as the preselection is made then. Its name
    // contains both "Solvane" and "Solvane Keyboard", so taking the first title that fits could
    // pick the wrong one.
    MenuTest::ListedUnits units({MenuTest::UnitSpec{"Solvane Keyboard 1"}});
    Wizard& wizard = Delegate().softwarePanel->mWizard;
    wizard.LoadSoftwareStartPage("Reason 6");
    EXPECT_EQ(wizard.mDevices.GetItems().size(), 9u);
    EXPECT_EQ(wizard.deviceSelected(), "Solvane Keyboard") << "not the shorter Solvane";
    wizard.LoadSoftwareStartPage("Live 9");
    // The extra controller is added at the end, so the positions of the others stay as they are
    // for the other DAWs.
    EXPECT_EQ(wizard.mDevices.GetItems().back(), "Glimtrove");
}

TEST(Wizard, TheTestButtonReloadsTheGuidesAndShowsTheRedMark)
{
    Wizard& wizard = Delegate().softwarePanel->mWizard;
    wizard.mTestButton.Click();
    EXPECT_EQ(wizard.mTestResult.GetImage(), Resources() + "/redMark.png");
    // The reload must fill the guides again and not leave them cleared.
    EXPECT_FALSE(wizard.SetupGuides().empty());
}
