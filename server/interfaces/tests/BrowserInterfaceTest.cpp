// The plug-in browser on the test model: which clients land in which cells, the pages,
// the texts and LEDs it shows, and the focus it sets.
#include "server/interfaces/tests/HardwareTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace HwTest;

namespace {

// The type name "VST" puts the client into the FX group, which is why most tests enter MAPPING_FX.
Client::Setup Effect(const char* instance)
{
    Client::Setup setup;
    setup.typeName = "VST";
    setup.name = instance;
    return setup;
}

// Clients named for their cells; the device controls none on its own, so that the
// browser is what the tests open.
class Browser : public ::testing::Test {
protected:
    static Options Quiet()
    {
        Options options;
        // With the default mask the device would take control of its earliest client on opening.
        options.typeMask = 0;
        return options;
    }

    // Opens the browser of a group and takes what it posted.
    void Enter(eMappingType type)
    {
        rig->device->EnterBrowser(type);
        // Empties the device's record, so that a later TakePosted returns only what came after
        // entering.
        posted = rig->device->TakePosted();
    }
    TestBrowser& browser() const { return rig->device->Browser(); }
    // A hint is a cell number counted across pages: with 16 cells to a page, page 1 cell 5 is 21.
    void SetHint(const Client& client, int hint) const { rig->MapOf(client).SetBrowserHint(hint); }
    int Hint(const Client& client) const { return rig->MapOf(client).GetBrowserHint(); }
    // The cell that holds the client, or -1.
    int CellOf(const Client& client) const
    {
        // The scan covers the cells of each page in turn; with no pages it does not run, and the
        // answer is -1.
        const int index = Rig::IndexOf(client);
        for (int cell = 0; cell < browser().GetNumPages() * browser().GetPageCells(); ++cell)
            if (browser().GetServerIndex(cell) == index)
                return cell;
        return -1;
    }
    bool Shown() const { return rig->device->GetCurrentUI() == &browser(); }
    // Name and instance name are made equal, so a cell shows the same text whichever of them the
    // browser uses.
    void Make(std::unique_ptr<Client>& client, const char* name)
    {
        client = std::make_unique<Client>(Effect(name));
        client->SetInstanceName(name);
    }
    void Open(const Options& options = Quiet()) { rig = std::make_unique<Rig>(options); }
    // Alpha and Beta, two effects, on a device opened with options; each given the cell
    // of its hint unless that is negative.
    void Two(int hintA = -1, int hintB = -1, const Options& options = Quiet())
    {
        Make(a, "Alpha");
        Make(b, "Beta");
        Open(options);
        // Hints are stored in the client's map, which is reached through the rig, so they can be
        // set only after Open.
        if (hintA >= 0)
            SetHint(*a, hintA);
        if (hintB >= 0)
            SetHint(*b, hintB);
    }

    std::unique_ptr<Client> a, b, c;
    // Declared after the clients and therefore destroyed before them, so the rig never outlives
    // the clients it was opened on.
    std::unique_ptr<Rig> rig;
    std::vector<std::string> posted;
};

// Compares whole lines, code and value together: "1012 0" does not match "1012 1".
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Browser, AGroupWithoutClientsShowsItsPageAndThatItIsEmpty)
{
    Make(a, "Alpha");
    Open();
    Enter(MAPPING_USER);
    ASSERT_TRUE(Shown());
    // The page count is 0, yet the texts below still read "Page 1 of 1".
    EXPECT_EQ(browser().GetNumPages(), 0);
    EXPECT_EQ(rig->device->Text(0, 0), std::string(30, ' ') + "Page 1 of 1");
    EXPECT_EQ(rig->device->Text(0, 1), "            There are no control maps assigned to this group");
    EXPECT_EQ(rig->device->Text(3, 0), "User");
    EXPECT_EQ(rig->device->Text(3, 1), "Page 1 of 1");
    EXPECT_EQ(rig->device->Text(1, 0), "      Use the top and bottom rows of buttons on the left hand side");
    EXPECT_EQ(rig->device->Text(1, 1), "                   to select a control map to control");
    // Both page LEDs are off, as there is no page to turn to in either direction.
    EXPECT_TRUE(Has(posted, "100A 0"));
    EXPECT_TRUE(Has(posted, "100B 0"));
    EXPECT_TRUE(Has(posted, "1011 1")) << "the group LED";
}

// One client leaves nothing to choose, so entering the group goes straight to its controls.
TEST_F(Browser, TheOnlyClientOfAGroupIsFocusedInsteadOfBrowsed)
{
    Make(a, "Alpha");
    Open();
    Enter(MAPPING_FX);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(rig->Controls(*a));
}

TEST_F(Browser, WithoutAutoBrowseTheOnlyClientIsListed)
{
    Make(a, "Alpha");
    Options options = Quiet();
    options.autoBrowse = false;
    Open(options);
    Enter(MAPPING_FX);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(rig->device->Text(0, 0), "  Alpha");
    EXPECT_EQ(browser().GetInfoText(), "There is one control map in this group");
}

TEST_F(Browser, EmptyPagesCloseUpAndTheHintsFollow)
{
    // Beta's hint is 53, page 3 cell 5. Pages 1 and 2 are empty, so its page moves up to page 1:
    // Beta lands in cell 21, and its hint is rewritten to match.
    Two(2, 3 * 16 + 5);
    Enter(MAPPING_FX);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(browser().GetNumPages(), 2);
    EXPECT_EQ(CellOf(*a), 2);
    EXPECT_EQ(CellOf(*b), 16 + 5);
    EXPECT_EQ(Hint(*b), 16 + 5);
    EXPECT_EQ(browser().GetInfoText(), "There are two control maps in this group");
}

TEST_F(Browser, AHintAsFarAsAFileMayCarryLandsOnTheNextPage)
{
    // The largest int is 15 modulo 16, so Beta keeps its place within the page and lands in cell
    // 31. The layout must not overflow or make room for the pages in between.
    Two(3, std::numeric_limits<int>::max());
    Enter(MAPPING_FX);
    EXPECT_EQ(browser().GetNumPages(), 2);
    EXPECT_EQ(CellOf(*b), 16 + std::numeric_limits<int>::max() % 16);
}

TEST_F(Browser, OfTwoClientsWithOneHintTheEarlierKeepsTheCell)
{
    Two(4, 4);
    Enter(MAPPING_FX);
    // The test accepts either order of the two clients in the server: the one with the lower index
    // keeps cell 4, the other moves on to cell 5.
    const bool aFirst = Rig::IndexOf(*a) < Rig::IndexOf(*b);
    EXPECT_EQ(CellOf(aFirst ? *a : *b), 4);
    EXPECT_EQ(CellOf(aFirst ? *b : *a), 5);
    // Cells are nine columns apart here, so cell 4 starts after 4 * 9 = 36 spaces.
    EXPECT_EQ(rig->device->Text(0, 0), std::string(36, ' ') + (aFirst ? "  Alpha    Beta" : "  Beta     Alpha"));
}

// Pages count from 0: start is the page before the press of code, page the one expected after it.
// The name becomes the suffix of the test's name.
struct PageCase {
    const char* name;
    int start;
    int code;
    int page;
};

class Paging : public Browser, public ::testing::WithParamInterface<PageCase> {};

TEST_P(Paging, StaysInsideThePagesAndShowsThePageAgain)
{
    const PageCase& test = GetParam();
    // One client on each of two pages, so neither page is empty and closed up.
    Two(0, 16);
    Enter(MAPPING_FX);
    // A single press goes from page 0 to page 1, so start can only be 0 or 1.
    if (test.start > 0)
        rig->Send(QUORVEL_PAGE_DOWN);
    // Drops what opening and paging posted, so that the LEDs checked below come from the press
    // under test.
    rig->device->TakePosted();
    rig->Send(test.code);
    EXPECT_EQ(browser().GetPage(), test.page);
    const std::vector<std::string> leds = rig->device->TakePosted();
    // 100A is lit while there is a page before this one, 100B while there is one after it; lit is
    // 127 here, not 1.
    EXPECT_TRUE(Has(leds, test.page > 0 ? "100A 127" : "100A 0")) << "the page LEDs are posted again";
    EXPECT_TRUE(Has(leds, test.page < 1 ? "100B 127" : "100B 0"));
    EXPECT_EQ(rig->device->Text(3, 1), "Page " + std::to_string(test.page + 1) + " of 2");
    rig->Send(test.code, 0.0f);
    EXPECT_TRUE(rig->device->TakePosted().empty()) << "a release does nothing";
}

// Two cases turn the page, and two press towards a page that does not exist and must stay put.
INSTANTIATE_TEST_SUITE_P(Cases, Paging,
                         ::testing::Values(PageCase{"DownFromFirst", 0, QUORVEL_PAGE_DOWN, 1},
                                           PageCase{"DownOnLast", 1, QUORVEL_PAGE_DOWN, 1},
                                           PageCase{"UpFromLast", 1, QUORVEL_PAGE_UP, 0},
                                           PageCase{"UpOnFirst", 0, QUORVEL_PAGE_UP, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, ADeviceWithSixtySevenDisplaysShowsOneLineOfClients)
{
    Options options = Quiet();
    options.browserDisplays = 67;
    Two(0, 1, options);
    Enter(MAPPING_FX);
    // The names share one line, nine columns to a cell, and the second line stays empty.
    EXPECT_EQ(rig->device->Text(0, 0), "  Alpha    Beta");
    EXPECT_EQ(rig->device->Text(0, 1), "");
    EXPECT_EQ(rig->device->Text(1, 0), "") << "no help";
    EXPECT_EQ(rig->device->Text(3, 0), "") << "no title";
}

TEST_F(Browser, TheFocusedClientIsMarkedAndItsGroupButtonFocusesItAgain)
{
    Make(a, "Alphabetical");
    Make(b, "Beta");
    Open(Options{});  // the device controls its earliest client
    ASSERT_TRUE(rig->Controls(*a));
    // The hints fix the order of the cells, so that the marked client is the first on the line.
    SetHint(*a, 0);
    SetHint(*b, 1);
    Enter(MAPPING_FX);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(browser().GetDefaultMapping(), Rig::IndexOf(*a));
    // The brackets take two of the nine columns, which leaves seven letters of "Alphabetical".
    EXPECT_EQ(rig->device->Text(0, 0), "[Alphabe]  Beta");
    rig->Send(QUORVEL_GROUP_FX);
    EXPECT_TRUE(rig->Controls(*a));
}

TEST_F(Browser, WithoutAutoBrowseTheCurrentGroupButtonKeepsTheBrowser)
{
    // Unlike Quiet, these options keep the default mask; even so, no client is marked when auto
    // browse is off.
    Options options;
    options.autoBrowse = false;
    Two(-1, -1, options);
    Enter(MAPPING_FX);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(rig->device->Text(0, 0).find('['), std::string::npos) << "nothing is marked";
    rig->Send(QUORVEL_GROUP_FX);
    EXPECT_TRUE(Shown());
}

TEST_F(Browser, AnotherGroupButtonShowsThatGroup)
{
    Make(a, "Alpha");
    Make(b, "Beta");
    // The type "VSTi" puts this client into the instrument group, apart from the two effects.
    c = std::make_unique<Client>(Client::Setup{.name = "Organ", .typeName = "VSTi"});
    c->SetInstanceName("Organ");
    Options options = Quiet();
    // With auto browse on, Organ would be focused as the only client of its group, and the browser
    // would not be shown.
    options.autoBrowse = false;
    Open(options);
    Enter(MAPPING_FX);
    rig->Send(QUORVEL_GROUP_INST);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(browser().GetTitleText(), "Inst.");
    EXPECT_EQ(rig->device->Text(0, 0), "  Organ");
    const std::vector<std::string> leds = rig->device->TakePosted();
    EXPECT_TRUE(Has(leds, "1012 0")) << "the old group's LED goes off";
    EXPECT_TRUE(Has(leds, "1013 1"));
}

TEST_F(Browser, SelectingACellFocusesItsClientAndAnEmptyCellNothing)
{
    Two(0, 1);
    Enter(MAPPING_FX);
    // Button n of the row selects cell n of the page; only cells 0 and 1 are filled.
    rig->Send(BUTTONS + 7);
    EXPECT_TRUE(Shown()) << "cell 7 is empty";
    browser().SelectMapping(12);
    EXPECT_TRUE(Shown());
    rig->Send(BUTTONS + 1);
    EXPECT_TRUE(rig->Controls(*b));
}

TEST_F(Browser, MovingAClientGivesItTheCellOrSwapsItWithTheClientThere)
{
    Two(0, 1);
    Enter(MAPPING_FX);
    // The arguments are the client to move, the client now in the target cell or -1, and the
    // target cell.
    browser().RepositionMapping(Rig::IndexOf(*a), -1, 6);
    EXPECT_EQ(CellOf(*a), 6);
    // Alpha holds cell 6 and Beta cell 1, so the swap sends Alpha to 1.
    browser().RepositionMapping(Rig::IndexOf(*b), Rig::IndexOf(*a), 6);
    EXPECT_EQ(CellOf(*b), 6);
    EXPECT_EQ(CellOf(*a), 1);
    browser().RepositionMapping(-1, Rig::IndexOf(*a), 3);
    EXPECT_EQ(CellOf(*a), 1) << "no client, no move";
}

TEST_F(Browser, MovingAClientOfAnotherGroupBringsItIntoThisOne)
{
    Two();
    Enter(MAPPING_USER);
    ASSERT_TRUE(Shown()) << "the user group is empty";
    // The move changes the type of the client's map as well as its hint, while Beta stays in the
    // FX group.
    browser().RepositionMapping(Rig::IndexOf(*a), -1, 3);
    EXPECT_EQ(rig->MapOf(*a).GetType(), MAPPING_USER);
    EXPECT_EQ(rig->MapOf(*b).GetType(), MAPPING_FX);
    EXPECT_EQ(Hint(*a), 3);
    EXPECT_TRUE(rig->Controls(*a)) << "alone in the group now: focused at once";
}

TEST_F(Browser, WithoutCellsNothingIsListedAndNothingDividesByZero)
{
    Options options = Quiet();
    // Page and cell are worked out by dividing by the cells of a page, so 0 needs its own path: no
    // pages, and paging, selecting and moving do nothing.
    options.pageCells = 0;
    Two(-1, -1, options);
    Enter(MAPPING_FX);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(browser().GetNumPages(), 0);
    EXPECT_EQ(browser().GetTitlePageText(), "Page 1 of 1");
    rig->Send(QUORVEL_PAGE_DOWN);
    EXPECT_EQ(browser().GetPage(), 0);
    browser().SelectMapping(0);
    browser().RepositionMapping(Rig::IndexOf(*a), -1, 0);
    EXPECT_TRUE(Shown());
}

TEST_F(Browser, TheGroupLEDChangesOnceMoreThanHalfASecondHasGone)
{
    Two();
    Enter(MAPPING_FX);
    // The limit itself is not enough: the LED, lit on entering, goes off at 501 ms in total. The
    // count then starts again, so the next change takes another 501.
    browser().Update(500);
    EXPECT_TRUE(rig->device->TakePosted().empty());
    browser().Update(1);
    EXPECT_EQ(rig->device->TakePosted(), std::vector<std::string>{"1012 0"});
    browser().Update(501);
    EXPECT_EQ(rig->device->TakePosted(), std::vector<std::string>{"1012 1"});
}

TEST_F(Browser, LeavingTheBrowserTurnsItsGroupLEDOff)
{
    Two();
    Enter(MAPPING_FX);
    // Selects cell 0, which is filled although no hints were set; focusing its client takes the
    // display from the browser.
    rig->Send(BUTTONS);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(Has(rig->device->TakePosted(), "1012 0"));
}

TEST_F(Browser, TheClientNamesOfACellAreThoseOfItsClient)
{
    Two();
    const int index = Rig::IndexOf(*a);
    EXPECT_EQ(browser().GetClientInstanceName(index), "Alpha");
    EXPECT_EQ(browser().GetClientName(index), "Alpha");
    EXPECT_EQ(browser().GetClientTypeName(index), "VST");
    // Effect sets no manufacturer, so "Maker" comes from the defaults of Client::Setup.
    EXPECT_EQ(browser().GetClientMfrName(index), "Maker");
    // An index without a client gives an empty name, and a cell outside the pages gives -1, the
    // same as an empty one.
    EXPECT_EQ(browser().GetClientName(99), "");
    EXPECT_EQ(browser().GetServerIndex(-1), -1);
    EXPECT_EQ(browser().GetServerIndex(1000), -1);
}

} // namespace
