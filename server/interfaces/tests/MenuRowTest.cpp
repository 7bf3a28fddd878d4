// The root menu, the mapping menu and its questions on the right display of the test
// model: what each soft key does, what the menus show, and the learn LED.
#include "server/interfaces/tests/HardwareTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace HwTest;

namespace {

// Compares whole lines and ignores the others, for checks where more than one message may have
// been posted.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Menus : public ::testing::Test {
protected:
    Menus() : client(ClientSetup()), ui(*rig.device->InterfaceOf(client)), map(rig.MapOf(client))
    {
        // Clearing has to come first, since it would wipe the assignment made next. After it,
        // ENCODERS on the first page is the one assigned control, and the tests tell whether the
        // map was cleared by its index alone: 1 when kept, below 0 when lost.
        map.ClearAll();
        rig.Assign(client, ENCODERS, 1);
        while (map.GetNumPages() < 3)
            map.AddPage();
        TakeNotifications();
        rig.device->TakePosted();
    }
    static Client::Setup ClientSetup()
    {
        Client::Setup setup;
        setup.typeName = "VST";
        return setup;
    }
    // The rows are nested: the root menu holds the mapping menu, which holds the question. They
    // are fetched anew on each call, so a test always asks for the current state.
    UIRootMenu& root() { return ui.Menu(); }
    const UIMappingMenu& menu() { return root().GetMappingMenu(); }
    const YesNoButtonRow& question() { return menu().GetConfirmation(); }
    // Top and Bottom read the two lines of the right display at the moment of the call, so call
    // them after the event under test.
    std::string Top() const { return rig.device->Text(RIGHT, 0); }
    std::string Bottom() const { return rig.device->Text(RIGHT, 1); }
    // Works from the root only: inside the mapping menu the same key asks whether to set the map
    // as the default.
    void OpenMenu() { rig.Send(QUORVEL_MENU_1); }

    // ui and map are references reached through rig and client, so these two must stay declared
    // before them.
    Client client;
    Rig rig;
    TestInterface& ui;
    Mapping& map;
};

TEST_F(Menus, TheRootShowsLearnViewTheGroupsAndTheMapMenu)
{
    ASSERT_TRUE(root().IsActive());
    // The texts are compared with all their spaces, because each label has to stand over its own
    // soft key.
    EXPECT_EQ(Top(), "  Learn    View  |   User     FX      Inst.    Mixer  |  Control Map ~");
    EXPECT_EQ(Bottom(), "   Off    Closed |          Open Browser...           |      Menu");
}

TEST_F(Menus, TheLearnButtonLearnsOnceWithASteadyLED)
{
    rig.Send(QUORVEL_LEARN);
    EXPECT_TRUE(ui.Learn());
    EXPECT_TRUE(ui.Once());
    // The first eight columns are the cell of the learn key, so the other cells may change without
    // breaking this check.
    EXPECT_EQ(Bottom().substr(0, 8), "  On    ");
    EXPECT_TRUE(Has(rig.device->TakePosted(), "100E 1"));
    // Two seconds pass without a message: learn for one control keeps the LED steady, where
    // latched learn would have blinked.
    root().Update(2000);
    EXPECT_TRUE(rig.device->TakePosted().empty());
    rig.Send(QUORVEL_LEARN);
    EXPECT_FALSE(ui.Learn());
    EXPECT_EQ(Bottom().substr(0, 8), "   Off  ");
}

TEST_F(Menus, LatchedLearnShowsLatchAndBlinksEveryHalfSecond)
{
    ui.EnableLearn(true, false);
    // Learn was switched on by a direct call and not by a key, so the test redraws the row itself
    // before reading it.
    root().UpdateDisplay();
    EXPECT_EQ(Bottom().substr(0, 8), "  Latch ");
    rig.device->TakePosted();
    // The half second must be passed, not just reached: 500 posts nothing, 1 more makes 501 and
    // turns the LED off, and another 501 turns it on again.
    root().Update(500);
    EXPECT_TRUE(rig.device->TakePosted().empty());
    root().Update(1);
    EXPECT_EQ(rig.device->TakePosted(), std::vector<std::string>{"100E 0"});
    root().Update(501);
    EXPECT_EQ(rig.device->TakePosted(), std::vector<std::string>{"100E 1"});
}

TEST_F(Menus, OnlyTheReleaseOfLearnOffEndsLearn)
{
    ui.EnableLearn(true, true);
    // The press, value 1, is ignored; the release, value 0, ends learn.
    rig.Send(QUORVEL_LEARN_OFF, 1.0f);
    EXPECT_TRUE(ui.Learn());
    rig.Send(QUORVEL_LEARN_OFF, 0.0f);
    EXPECT_FALSE(ui.Learn());
}

TEST_F(Menus, AGroupButtonOpensTheBrowser)
{
    Client organ(Client::Setup{.name = "Organ", .typeName = "VSTi"});
    Client piano(Client::Setup{.name = "Piano", .typeName = "VSTi"});
    rig.Send(QUORVEL_GROUP_INST);
    EXPECT_EQ(rig.device->GetCurrentUI(), &rig.device->Browser());
}

TEST_F(Menus, AMenuButtonOpensTheMapMenuWhichStaysOpen)
{
    OpenMenu();
    EXPECT_TRUE(menu().IsActive());
    EXPECT_FALSE(root().IsActive());
    // The space after \x7F is needed: a hex escape in C++ takes in every hex digit that follows
    // it.
    EXPECT_EQ(Top(), "\x7F Main menu      |  Page 1 of 3              | Clear   Set As   Rebuild");
    EXPECT_EQ(Bottom(), "                 |   Add    Remove           |  All    Default    Map");
    EXPECT_TRUE(Has(rig.device->TakePosted(), "100E 0")) << "the learn LED goes off";
    // A tick of the device must not drop the menu back to the root.
    rig.Tick();
    EXPECT_TRUE(menu().IsActive());
}

TEST_F(Menus, LearnOrViewInTheMenuReturnsToTheRoot)
{
    OpenMenu();
    rig.Send(QUORVEL_VIEW);
    // One press both closes the menu and makes the root active, so no moment is left with neither
    // row in charge.
    EXPECT_FALSE(menu().IsActive());
    EXPECT_TRUE(root().IsActive());
    EXPECT_FALSE(ui.Learn()) << "the menu took the press";
}

TEST_F(Menus, AddPageAddsOneAndTheMenuShowsTheNewCount)
{
    OpenMenu();
    rig.Send(QUORVEL_GROUP_USER);
    EXPECT_EQ(map.GetNumPages(), 4);
    EXPECT_TRUE(menu().IsActive());
    // The 14 columns from 17 on are the page cell. Adding a page changes the count from 3 to 4 but
    // leaves page 1 shown.
    EXPECT_EQ(Top().substr(17, 14), "|  Page 1 of 4");
}

TEST_F(Menus, TheInstGroupButtonDoesNothingInTheMenuAndGoesOnToTheRoot)
{
    OpenMenu();
    rig.Send(QUORVEL_GROUP_INST);
    EXPECT_FALSE(question().IsActive());
    EXPECT_EQ(map.GetNumPages(), 3);
    EXPECT_EQ(rig.device->GetCurrentUI(), &rig.device->Browser()) << "the root opens the browser";
}

// One round through a question: the key that opens it, its text, the key that answers, and the
// state of the map afterwards.
struct QuestionCase {
    const char* name;
    int opens;           // the menu key that asks
    const char* question;
    int answer;          // the key that answers
    bool clears;         // the map lost its control (clear all, rebuild)
    int pages;           // pages after the answer
};

class Questions : public Menus, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(Questions, AreAnsweredByLearnForYesAndAnyOtherMenuKeyForNo)
{
    const QuestionCase& c = GetParam();
    OpenMenu();
    rig.Send(c.opens);
    ASSERT_TRUE(question().IsActive());
    EXPECT_EQ(Top(), c.question);
    EXPECT_EQ(Bottom(), "   Yes  |    No");
    rig.Send(c.answer);
    EXPECT_FALSE(question().IsActive());
    EXPECT_TRUE(menu().IsActive()) << "back to the menu";
    // An index below 0 means that the control lost its parameter, so both sides are true just when
    // the answer cleared it.
    EXPECT_EQ(map.GetControl(ENCODERS).GetParamIndex() < 0, c.clears);
    EXPECT_EQ(map.GetNumPages(), c.pages);
}

// The assigned control sits on page 1, so removing that page loses it and leaves 2 pages, while
// clearing all goes back to 1. Each No uses a different key. In the menu some of them have a job
// of their own, such as GROUP_USER, which adds a page; the count staying at 3 shows that an answer
// is not also run as a command.
INSTANTIATE_TEST_SUITE_P(
    Cases, Questions,
    ::testing::Values(
        QuestionCase{"RemovePageYes", QUORVEL_GROUP_FX, " Do you really want to remove this page?", QUORVEL_LEARN, true, 2},
        QuestionCase{"RemovePageNo", QUORVEL_GROUP_FX, " Do you really want to remove this page?", QUORVEL_VIEW, false, 3},
        QuestionCase{"ClearAllYes", QUORVEL_GROUP_MIXER, " Do you want to clear all the controls in this Control Map?",
                     QUORVEL_LEARN, true, 1},
        QuestionCase{"ClearAllNo", QUORVEL_GROUP_MIXER, " Do you want to clear all the controls in this Control Map?",
                     QUORVEL_MENU_2, false, 3},
        QuestionCase{"RebuildNo", QUORVEL_MENU_2, " Do you want to completely rebuild this client's Control Map?",
                     QUORVEL_GROUP_USER, false, 3},
        QuestionCase{"DefaultNo", QUORVEL_MENU_1,
                     " Do you want to set this Control Map as the default for this client?", QUORVEL_GROUP_INST, false,
                     3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menus, SetAsDefaultSavesTheMapForTheClient)
{
    OpenMenu();
    // The second press of the same key: OpenMenu used the first to open the menu, this one asks
    // about the default, and learn answers yes.
    rig.Send(QUORVEL_MENU_1);
    rig.Send(QUORVEL_LEARN);
    EXPECT_FALSE(ui.Learn()) << "the answer is not a learn press";
    // With the map emptied, the index 1 checked at the end can come only from the saved default.
    map.ClearAll();
    ASSERT_TRUE(map.LoadDefaultMapping());
    EXPECT_EQ(map.GetControl(ENCODERS).GetParamIndex(), 1);
}

TEST_F(Menus, AnEncoderEventClosesTheQuestionWithoutAnswering)
{
    OpenMenu();
    rig.Send(QUORVEL_GROUP_MIXER);
    rig.Send(ENCODERS, 1.0f, QuorvelEvent::RELATIVE);
    EXPECT_FALSE(question().IsActive());
    // Learn would mean yes if the question were still waiting, and the index would then fall below
    // 0.
    rig.Send(QUORVEL_LEARN);
    EXPECT_EQ(map.GetControl(ENCODERS).GetParamIndex(), 1) << "nothing was cleared";
}

TEST_F(Menus, AQuestionHiddenByAnotherRowRunsNothing)
{
    OpenMenu();
    rig.Send(QUORVEL_GROUP_MIXER);
    ASSERT_TRUE(question().IsActive());
    // Here the question is not closed by a key of its own but loses the display to the slider row.
    // Its pending action must go with it, or the next learn press would clear the map.
    rig.Send(SLIDER_SELECT);
    EXPECT_FALSE(question().IsActive());
    EXPECT_TRUE(ui.Sliders().IsActive());
    rig.Send(QUORVEL_LEARN);
    EXPECT_EQ(map.GetControl(ENCODERS).GetParamIndex(), 1) << "nothing was cleared";
}

TEST_F(Menus, AMenuRowHasNoControlsOfItsOwn)
{
    // Used through the general row interface, as a caller would that does not know it has a menu.
    IViewRow& row = root();
    const Control* blank = row.GetControlInfo(0);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetParamIndex(), -1);
    EXPECT_STREQ(blank->GetName(), "");
    // Every index gives the same object, so a caller must not keep one result while asking for the
    // next.
    EXPECT_EQ(row.GetControlInfo(3), blank) << "one blank control, made afresh in place";
    EXPECT_EQ(row.GetControlMappedIndex(0), -1);
    EXPECT_EQ(row.GetType(), CONTROL_POT);
}

TEST_F(Menus, TheMenuSelectButtonShowsTheRootAgain)
{
    // The root is active from the start, so another row has to replace it first for the select
    // button to have something to do.
    rig.Send(SLIDER_SELECT);
    ASSERT_FALSE(root().IsActive());
    rig.Send(MENU_SELECT);
    EXPECT_TRUE(root().IsActive());
    EXPECT_FALSE(ui.Sliders().IsActive());
    EXPECT_EQ(Top().substr(0, 8), "  Learn ");
}

} // namespace
