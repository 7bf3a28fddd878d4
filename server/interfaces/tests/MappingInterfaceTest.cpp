// The mapping interface of a client's map on the test model: pages, presets, the
// parameter-hint buttons, learn, the group LEDs and the map as the view edits it.
#include "server/interfaces/tests/HardwareTestSupport.h"

#include "server/protocol/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace HwTest;

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Matches part of a line, because a notification carries the client's name and further fields
// around the text a test looks for.
bool Mentions(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&part](const std::string& line) { return line.find(part) != std::string::npos; });
}

// A client with presets that the device controls, its map grown to three pages.
class MapInterface : public ::testing::Test {
protected:
    MapInterface() : client(ClientSetup()), ui(*rig.device->InterfaceOf(client))
    {
        // Grows whatever number of pages a new map has to exactly three, so pages 0 to 2 exist in
        // every test.
        while (rig.MapOf(client).GetNumPages() < 3)
            rig.MapOf(client).AddPage();
        // The four results are thrown away: later checks compare whole lists or expect empty ones,
        // and messages left from the setup would make them fail.
        client.Requests();
        client.UIEvents();
        TakeNotifications();
        rig.device->TakePosted();
    }
    static Client::Setup ClientSetup()
    {
        Client::Setup setup;
        setup.typeName = "VST";
        // Ten presets make 9 the last index, the value that the dial stops at in the preset cases.
        setup.presets = 10;
        // Six parameters give the indices 0 to 5, so the parameters 1 to 4 used by the tests
        // exist.
        setup.parameters = 6;
        return setup;
    }
    void ShowPage(int page)
    {
        // At most one of the two loops runs. The page asked for must be in the map, since a loop
        // ends only when GetPage reaches it.
        while (ui.GetPage() > page)
            ui.PageUp();
        while (ui.GetPage() < page)
            ui.PageDown();
    }

    // The order of these members matters: ui is bound through rig and client, so both must be
    // built before it. Destruction runs the other way, so the client outlives the rig.
    Client client;
    Rig rig;
    TestInterface& ui;
};

TEST_F(MapInterface, IsTheDevicesInterfaceAndLightsItsGroup)
{
    ASSERT_TRUE(rig.Controls(client));
    ui.ShowGroupLED(true);
    // The whole list is compared: a change posts all four LEDs, not only the one that differs. A
    // new map is of type FX, which lights 1012; the mixer type then moves the light to 1014, and
    // hiding the group sends four zeros.
    EXPECT_EQ(rig.device->TakePosted(), (std::vector<std::string>{"1011 0", "1012 1", "1013 0", "1014 0"}));
    ui.SetType(MAPPING_MIXER);
    EXPECT_EQ(rig.device->TakePosted(), (std::vector<std::string>{"1011 0", "1012 0", "1013 0", "1014 1"}));
    ui.ShowGroupLED(false);
    EXPECT_EQ(rig.device->TakePosted(), (std::vector<std::string>{"1011 0", "1012 0", "1013 0", "1014 0"}));
}

// One button event on a map of three pages: the page shown before it, the code and value sent,
// then the page expected and how many refreshes it may cause.
struct PageCase {
    const char* name;
    int start;
    int code;
    float value;
    int page;
    int refreshes;
};

class Pages : public MapInterface, public ::testing::WithParamInterface<PageCase> {};

TEST_P(Pages, MoveInsideTheMapAndRefreshEvenAtItsEnds)
{
    const PageCase& c = GetParam();
    ShowPage(c.start);
    // Counted from here because the page moves in ShowPage may already have refreshed the view;
    // only the difference belongs to the event.
    const int before = ui.refreshes;
    rig.Send(c.code, c.value);
    EXPECT_EQ(ui.GetPage(), c.page);
    EXPECT_EQ(ui.refreshes - before, c.refreshes);
}

// A press at an end keeps the page but still refreshes once: down on page 2 gives page 2 and 1
// refresh. A release (value 0) does neither. With no parameter for the hint, buttons 3 and 4 fall
// back to next and previous page, while 5 and 6 have no fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pages,
    ::testing::Values(PageCase{"DownFromFirst", 0, QUORVEL_PAGE_DOWN, 1.0f, 1, 1},
                      PageCase{"DownOnLast", 2, QUORVEL_PAGE_DOWN, 1.0f, 2, 1},
                      PageCase{"UpOnFirst", 0, QUORVEL_PAGE_UP, 1.0f, 0, 1},
                      PageCase{"UpFromLast", 2, QUORVEL_PAGE_UP, 1.0f, 1, 1},
                      PageCase{"DownReleased", 0, QUORVEL_PAGE_DOWN, 0.0f, 0, 0},
                      PageCase{"NextWithoutHintParameter", 0, QUORVEL_HINT_3, 1.0f, 1, 1},
                      PageCase{"PreviousWithoutHintParameter", 1, QUORVEL_HINT_4, 1.0f, 0, 1},
                      PageCase{"HintFiveWithoutParameter", 1, QUORVEL_HINT_5, 1.0f, 1, 0},
                      PageCase{"HintSixWithoutParameter", 1, QUORVEL_HINT_6, 1.0f, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapInterface, AHintButtonSetsTheClientsParameterOfThatHint)
{
    // The client now has a parameter for the hint, which takes precedence over the page fallback.
    // Without it the same button would move from page 1 to page 0, as in
    // PreviousWithoutHintParameter.
    client.Describe(4, "Next", 0, 1, 1, 4);
    ShowPage(1);
    rig.Send(QUORVEL_HINT_4);
    EXPECT_EQ(ui.GetPage(), 1);
    const std::vector<ParamRequest> sent = client.Requests();
    // Stops the test here when nothing was sent, since sent[0] below needs an element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, 4);
    EXPECT_EQ(sent[0].value, 1.0f);
}

TEST_F(MapInterface, RemovingTheShownPageShowsThePreviousOne)
{
    // From page 1 of 0 to 2 the first removal steps back to 0 and leaves two pages. The second
    // removes page 0, which has none before it, so 0 stays shown. The third is refused.
    ShowPage(1);
    ui.RemovePage();
    EXPECT_EQ(ui.GetPage(), 0);
    EXPECT_EQ(ui.GetNumPages(), 2);
    ui.RemovePage();
    EXPECT_EQ(ui.GetPage(), 0);
    EXPECT_EQ(ui.GetNumPages(), 1);
    ui.RemovePage();
    EXPECT_EQ(ui.GetNumPages(), 1) << "a map keeps one page";
}

TEST_F(MapInterface, RemovingTheLastPageShowsTheOneBefore)
{
    // Index 2 no longer exists once two pages are left, so the shown page has to move to 1.
    ShowPage(2);
    ui.RemovePage();
    EXPECT_EQ(ui.GetPage(), 1);
}

struct PresetCase {
    const char* name;
    int code;
    float value;
    int preset;  // from preset 5
};

class Presets : public MapInterface, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(Presets, MoveByTheButtonsAndTheWholeStepsOfTheDial)
{
    const PresetCase& c = GetParam();
    // Starting in the middle of 0 to 9 leaves room to move both ways, so a step in the wrong
    // direction shows.
    client->SetCurPreset(5);
    // Handed straight to the interface instead of being sent through the rig like the page events.
    ui.ProcessNavEvent({c.code, c.value, QuorvelEvent::ABSOLUTE, 0});
    EXPECT_EQ(client->GetCurrentPreset(), c.preset);
}

// The dial drops its fraction towards zero: 3.7 moves by 3, from 5 to 8, and -1.2 by -1, to 4,
// where rounding down would give 3. A turn of 40 would reach 45 and stops at 9, the last preset.
INSTANTIATE_TEST_SUITE_P(Cases, Presets,
                         ::testing::Values(PresetCase{"Up", QUORVEL_PRESET_UP, 1.0f, 6},
                                           PresetCase{"Down", QUORVEL_PRESET_DOWN, 1.0f, 4},
                                           PresetCase{"UpReleased", QUORVEL_PRESET_UP, 0.0f, 5},
                                           PresetCase{"DialForward", QUORVEL_DIAL, 3.7f, 8},
                                           PresetCase{"DialBack", QUORVEL_DIAL, -1.2f, 4},
                                           PresetCase{"DialPastTheEnd", QUORVEL_DIAL, 40.0f, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapInterface, LearnTellsThePluginAndTheUser)
{
    // The second argument is what Once() reports: false keeps learn on after one control, true
    // ends it after the first.
    ui.EnableLearn(true, false);
    EXPECT_TRUE(ui.Learn());
    EXPECT_FALSE(ui.Once());
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"Unit 1 | Synth - Maker | Learn Mode ON | Touch the parameter "
                                                            "or the control you want to learn | 0,0,,-1"});
    std::vector<UIEvent> told = client.UIEvents();
    // back() on an empty vector is undefined, so the test has to stop here when no event came.
    // Only the last event is checked; earlier ones are allowed.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().type, 1);
    EXPECT_EQ(told.back().arg1, 1);
    EXPECT_EQ(told.back().arg2, 0);
    EXPECT_EQ(told.back().value, -1);

    ui.EnableLearn(false, true);
    EXPECT_FALSE(ui.Learn());
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"Unit 1 | Synth - Maker | Learn Mode OFF |  | 0,0,,-1"});
    told = client.UIEvents();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().arg1, 0);
    // Leaving learn must not cost the client its hold on the device.
    EXPECT_TRUE(rig.Controls(client));
}

TEST_F(MapInterface, TheDisableLearnPreferenceKeepsLearnOffButLetsItBeSwitchedOff)
{
    // Learn is switched on before the preference is set, because afterwards it would be refused.
    // Switching off must still work then, or learn could not be left.
    ui.EnableLearn(true, true);
    App().SetDisableLearn(true);
    ui.EnableLearn(false, true);
    EXPECT_FALSE(ui.Learn());
    // Drops the messages of switching on and off, so the check below sees just the answer to the
    // button.
    TakeNotifications();
    rig.Send(QUORVEL_LEARN);
    EXPECT_FALSE(ui.Learn());
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{
                                       " | Learn is disabled. | Go to the preferences tab to  turn it back on. | 0,0,,-1"});
}

TEST_F(MapInterface, LearningByMovingAControlEndsLearnWithoutALearnOffPanel)
{
    rig.Send(QUORVEL_LEARN);
    ASSERT_TRUE(ui.Learn());
    ASSERT_TRUE(ui.Once()) << "the learn button learns once";
    TakeNotifications();
    // Learning takes two steps: a control is moved, then the client reports a parameter. A pot at
    // 0 does not count as the first step.
    rig.Send(POTS + 2, 0.0f);
    EXPECT_TRUE(TakeNotifications().empty()) << "a movement to 0 does not learn";
    rig.Send(POTS + 2, 0.4f);
    // Texts count from 1 while the code counts from 0: POTS + 2 is shown as Pots 3 and page 0 as
    // Page 1.
    EXPECT_TRUE(Mentions(TakeNotifications(), "Ready to Learn Control: Pots 3, Page 1"));
    EXPECT_TRUE(client.Requests().empty()) << "the parameter is not changed";
    // The second step: the client's parameter 3 is joined to the waiting pot, and since learn was
    // started for one control it ends here.
    client.ReportAndLearn(3, 0.25f);
    EXPECT_FALSE(ui.Learn());
    const std::vector<std::string> told = TakeNotifications();
    EXPECT_TRUE(Mentions(told, "Param 3 assigned to Pot 3, Page 1"));
    EXPECT_FALSE(Mentions(told, "Learn Mode OFF"));
    EXPECT_EQ(rig.MapOf(client).GetControl(POTS + 2).GetParamIndex(), 3);
}

TEST_F(MapInterface, OffersTheMapToTheView)
{
    EXPECT_EQ(ui.GetTitleText(), "Synth - Maker");
    ui.SetInstanceName("Lead");
    EXPECT_EQ(ui.GetInstanceName(), "Lead");
    EXPECT_EQ(ui.GetType(), MAPPING_FX);
    EXPECT_EQ(ui.GetClient(), client.get());
    EXPECT_FALSE(ui.HasGUIEditor());
    EXPECT_EQ(ui.BackgroundImage(), "test-background.png");
    EXPECT_EQ(ui.GetViewingDevice(), rig.device);
    _Transport transport = TRANSPORT_PLAY;
    EXPECT_FALSE(ui.IsTransportControl(ui.GetRow(0), 0, transport));
    // Compared by address: the view must get the map's own keyboard and not a copy, so that an
    // edit there changes the map.
    EXPECT_EQ(&ui.GetKeyboard(), &rig.MapOf(client).GetKeyboard());
}

TEST_F(MapInterface, SavesAndLoadsTheMapByPath)
{
    rig.Assign(client, ENCODERS + 1, 2);
    const std::string path = rig.home.Home() + "/lead.quorvel";
    ASSERT_TRUE(ui.Save(path));
    EXPECT_EQ(ui.GetFilename(), path);
    // Clearing between save and load proves that the assignment comes from the file: the index
    // goes from 2 to -1 and back to 2.
    ui.ClearAll();
    EXPECT_EQ(rig.MapOf(client).GetControl(ENCODERS + 1).GetParamIndex(), -1);
    ASSERT_TRUE(ui.Load(path));
    EXPECT_EQ(rig.MapOf(client).GetControl(ENCODERS + 1).GetParamIndex(), 2);
    EXPECT_FALSE(ui.Load(rig.home.Home() + "/missing.quorvel"));
}

TEST_F(MapInterface, SwapsControlsAndLearnsFromTheView)
{
    rig.Assign(client, ENCODERS, 1);
    rig.Assign(client, ENCODERS + 1, 2);
    ui.SwapControls(ENCODERS, ENCODERS + 1);
    EXPECT_EQ(rig.MapOf(client).GetControl(ENCODERS).GetParamIndex(), 2);
    EXPECT_EQ(rig.MapOf(client).GetControl(ENCODERS + 1).GetParamIndex(), 1);
    // The notifications of the steps above are dropped before learn starts.
    TakeNotifications();
    ui.EnableLearn(true, true);
    // Choosing a control in the view gives the same message as moving it on the device, so both
    // ways arm learn alike.
    ui.LearnControlFromUI(BUTTONS);
    EXPECT_TRUE(Mentions(TakeNotifications(), "Ready to Learn Control: Buttons 1, Page 1"));
}

} // namespace
