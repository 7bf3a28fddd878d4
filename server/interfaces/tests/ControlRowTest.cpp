// The control rows of the test model: what a control's events do to the client's
// parameters, touches, learn, pick-up and pages, the names and values in the display
// cells, the LEDs, and the view's bindings.
#include "server/interfaces/tests/HardwareTestSupport.h"

#include "midi/DisplayText.h"
#include "midi/StringAbbreviator.h"
#include "server/protocol/Messages.h"
#include "server/view/IControlListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace HwTest;

namespace {

// Both values lie far above the 0 to 1 range of parameter values, so tests can tell a touch from a
// value by comparing with 2.0f. Whole numbers of this size are exact as floats, which makes ==
// reliable on them.
constexpr float kTouch = 513.0f, kRelease = 512.0f;

// Matches part of a line, not the whole of it, since a notification carries other fields around
// the text that matters.
bool Mentions(const std::vector<std::string>& lines, const std::string& part)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&part](const std::string& line) { return line.find(part) != std::string::npos; }) > 0;
}

// "code value" as the device records its output events.
std::string Out(int code, float value)
{
    char line[48];
    // The format must stay the same as in TestDevice::PostOutputEvent, because the tests compare
    // the two as text. The code is in hexadecimal: button position 17 with value 3 gives "11 3".
    std::snprintf(line, sizeof line, "%X %g", unsigned(code), double(value));
    return line;
}

// The output events of one code.
std::vector<std::string> Of(const std::vector<std::string>& posted, int code)
{
    std::vector<std::string> lines;
    // The prefix keeps its trailing space. Code 1 gives "1 ", which does not match a line of code
    // 0x11 such as "11 3".
    const std::string prefix = Out(code, 0).substr(0, Out(code, 0).find(' ') + 1);
    for (const std::string& line : posted)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// A client the device controls, its first parameters named and given values.
class Rows : public ::testing::Test {
protected:
    // The reference ui comes from a dereferenced pointer, so the rig must already have given the
    // client a map on the device when this list runs.
    Rows() : client(ClientSetup()), ui(*rig.device->InterfaceOf(client)), map(rig.MapOf(client))
    {
        const char* names[] = {"Cutoff", "Resonance", "Drive", "Mix", "Attack", "Decay"};
        for (int p = 0; p < 6; ++p) {
            client.Describe(p, names[p]);
            client.Report(p, 0.5f, "50");
        }
        // Leaves the map without assignments, so each test sees just the controls it assigns
        // itself.
        map.ClearAll();
        Drain();
    }
    // Static because it is called in the initialiser list, before any member of the fixture
    // exists.
    static Client::Setup ClientSetup()
    {
        Client::Setup setup;
        setup.typeName = "VST";
        setup.parameters = 6;
        return setup;
    }
    // Empties the three records that the tests read (requests, notifications, output events).
    // Called after the set-up steps, it makes the next expectation cover just what follows it.
    void Drain()
    {
        client.Requests();
        TakeNotifications();
        rig.device->TakePosted();
    }
    // The values of the requests sent since the last call, touches as 513 and 512.
    std::vector<float> Sent()
    {
        std::vector<float> values;
        for (const ParamRequest& request : client.Requests())
            values.push_back(request.value);
        return values;
    }
    // Takes every pending request and drops the plain values, so a test that needs both must call
    // Sent() once and sort the result itself.
    std::vector<float> Touches()
    {
        std::vector<float> touches;
        for (float value : Sent())
            if (value == kTouch || value == kRelease)
                touches.push_back(value);
        return touches;
    }

    // The order of these members matters. The client is built before the rig and destroyed after
    // it, and the two references point into the rig's device, so they come last.
    Client client;
    Rig rig;
    TestInterface& ui;
    Mapping& map;
};

TEST_F(Rows, AKnobTurnOnTheInputPortSetsTheFocusedClientsParameter)
{
    rig.Assign(client, POTS, 1);
    Drain();
    // Controller 8 lies in the absolute range, so 127 becomes 127 / 127 = 1.0 for position 8. The
    // bytes wait on the port until the tick.
    rig.Inject({0xB0, POTS, 127});
    rig.Tick();
    const std::vector<ParamRequest> sent = client.Requests();
    // One movement makes two requests: the touch, then the value.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].value, kTouch);
    EXPECT_EQ(sent[1].index, 1);
    EXPECT_FLOAT_EQ(sent[1].value, 1.0f);
}

TEST_F(Rows, ShowNamesAndValuesInTheirCells)
{
    rig.Assign(client, ENCODERS, 0);
    rig.Assign(client, ENCODERS + 2, 2);
    client.Report(2, 0.25f, "-12 dB");
    ui.Encoders().Activate(true);
    // Cells are 8 characters wide and start every 9 columns. "Drive" in cell 2 starts at 18 and is
    // centred by (8 - 5) / 2 = 1, so it stands at column 19; "50" gets 3 spaces in cell 0.
    EXPECT_EQ(rig.device->Text(LEFT, 0), " Cutoff            Drive");
    EXPECT_EQ(rig.device->Text(LEFT, 1), "   50              -12 dB");
}

TEST_F(Rows, ABlankRowShowsHowToAssignControlsOnlyWhenItHasTheDisplay)
{
    ui.Pots().Activate(true);
    EXPECT_EQ(rig.device->Text(LEFT, 0), "       This row does not have any active controls assigned to it.");
    // The text has to go first, otherwise the message of the pot row would still be in the record
    // and hide whether the later calls wrote anything.
    rig.device->ClearDisplay(LEFT);
    // TestInterface::ActivateRow returns this flag, so from here on a row that asks for the
    // display is refused.
    ui.allowRows = false;
    ui.Encoders().Activate(false);
    ui.Pots().DeActivate(false);
    ui.Pots().Activate(false);
    EXPECT_EQ(rig.device->Text(LEFT, 0), "") << "a row refused the display leaves it alone";
}

// The column and width describe the run of cells the name may use. The column is 9 times the first
// cell, and n cells give 9n - 1 characters: 8, 17 or 26.
struct SpillCase {
    const char* name;
    int position;
    std::vector<int> assigned;  // the other positions with named controls
    bool continuous;
    int column;
    int width;
    int align;  // 0 centred, 1 from the left, 2 towards the right
};

class Spill : public ::testing::TestWithParam<SpillCase> {};

TEST_P(Spill, ALongNameTakesTheFreeNeighbouringCellsOfAContinuousDisplay)
{
    const SpillCase& c = GetParam();
    Client client(Client::Setup{.typeName = "VST", .parameters = 8});
    Options options;
    options.continuousDisplays = c.continuous;
    Rig rig(options);
    const std::string name = "Filter Reson";  // 12 characters
    client.Describe(0, name.c_str());
    rig.MapOf(client).ClearAll();
    rig.Assign(client, ENCODERS + c.position, 0);
    // Keeps the neighbours' parameters within 1 to 7, apart from parameter 0 with the long name.
    // Position 6 gets parameter 7; without the remainder, position 7 would ask for an eighth
    // beyond the last.
    for (int other : c.assigned)
        rig.Assign(client, ENCODERS + other, 1 + other % 7);
    rig.device->InterfaceOf(client)->Encoders().Activate(true);
    // The expected text goes through the same abbreviator and alignment helpers as the display
    // text, so the case checks which cells are used and not how words are shortened.
    const std::string text = StringAbbreviator::Get().Abbreviate(name, c.width);
    const std::string expected = c.align == 0   ? CentreOnDisplay(text, c.width)
                                 : c.align == 1 ? Justify(text, c.width, true)
                                                : Justify(text, c.width, false);
    std::string line = rig.device->Text(LEFT, 0);
    // Text() cuts trailing spaces, so the line is padded back to the end of the run. The same
    // resize drops whatever stands to the right of it.
    line.resize(std::size_t(c.column + c.width), ' ');
    EXPECT_EQ(line.substr(std::size_t(c.column)), expected) << c.name;
}

// In "BothWays" position 4 has neighbours at 2 and 6, so cells 3 to 5 are free for it: column 27,
// width 26. With the display split, the same neighbours leave it just its own cell at column 36,
// where 12 characters do not fit into 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Spill,
    ::testing::Values(SpillCase{"RightIntoAFreeCell", 2, {1}, true, 18, 17, 1},
                      SpillCase{"LastLeftIntoAFreeCell", 7, {5}, true, 54, 17, 2},
                      SpillCase{"BothWays", 4, {2, 6}, true, 27, 26, 0},
                      SpillCase{"OwnCellOnASplitDisplay", 4, {2, 6}, false, 36, 8, 0},
                      SpillCase{"OwnCellBetweenTakenOnes", 4, {3, 5}, true, 36, 8, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rows, AControlMovedOnOnePageIsKnownToStandThereOnEveryPage)
{
    while (map.GetNumPages() < 4)
        map.AddPage();
    ui.PageDown();
    ui.PageDown();
    // Positions count through the pages: 2 * 40 + 8 + 3 = 91. The hardware event below carries
    // just the place on the page, 11, and the current page supplies the rest.
    rig.Assign(client, 2 * PAGE_SIZE + POTS + 3, 1);
    Drain();
    rig.Send(POTS + 3, 0.25f);
    const std::vector<float> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FLOAT_EQ(sent[1], 0.25f);
    // Nothing is assigned at positions 11, 51 and 131, yet each still records where the physical
    // pot stands.
    for (int page : {0, 1, 3})
        EXPECT_FLOAT_EQ(map.GetControl(page * PAGE_SIZE + POTS + 3).GetHardwareValue(), 0.25f) << page;
}

TEST_F(Rows, AnotherInterfaceCurrentStillLearnsWhereTheControlsStand)
{
    rig.Assign(client, POTS, 1);
    rig.device->EnterBrowser(MAPPING_USER);  // the user group is empty: the browser shows
    ASSERT_NE(rig.device->GetCurrentUI(), &ui);
    rig.Send(POTS, 0.75f);
    // The event goes to the browser, so the client hears nothing, while the control in the map
    // still takes over the new position.
    EXPECT_TRUE(Sent().empty());
    EXPECT_FLOAT_EQ(map.GetControl(POTS).GetHardwareValue(), 0.75f);
}

// The parameter stands at 0.5 from the fixture. The pot at 0.1 and 0.3 is still below it; the move
// to 0.6 passes it and is the first value sent, and 0.7 follows freely.
TEST_F(Rows, APotPicksUpTheParameterBeforeItSends)
{
    // This setting belongs to the application and not to the rig's device; the destructor of Rig
    // switches it off again for the next test.
    App().SetPickup(true);
    rig.Assign(client, POTS, 1);
    // Marks the pot as not yet in step with its parameter, which is the state the test starts
    // from.
    map.InvalidatePickup(POTS);
    Drain();
    std::vector<float> values;
    for (float x : {0.1f, 0.3f, 0.6f, 0.7f}) {
        rig.Send(POTS, x);
        for (float v : Sent())
            if (v < 2.0f)
                values.push_back(v);
    }
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[0], 0.6f);
    EXPECT_FLOAT_EQ(values[1], 0.7f);
}

TEST_F(Rows, AMovementCountsAsATouchUntilASecondAfterTheLast)
{
    // Parameter 1 is on an encoder as well as on the pot, so the single panel and single release
    // expected below also hold with a second control on the same parameter.
    rig.Assign(client, ENCODERS + 1, 1);
    rig.Assign(client, POTS + 1, 1);
    ui.Pots().Activate(true);
    Drain();
    rig.Send(POTS + 1, 0.5f);
    EXPECT_EQ(Sent().front(), kTouch) << "the touch goes before the value";
    client.ReportAndLearn(1, 0.5f);  // the plug-in answers with the value
    // The value stands in brackets here and bare after the release. "[50.000]" fills the 8
    // characters of cell 1 from column 9; "60.000" is centred there and starts at column 10.
    EXPECT_EQ(rig.device->Text(LEFT, 1), "         [50.000]");
    EXPECT_EQ(TakeNotifications().size(), 1u);
    rig.Send(POTS + 1, 0.6f);
    // The time runs from the last movement: after 999 ms the touch still stands, and the 1 ms
    // below completes the second.
    ui.Pots().Update(999);
    EXPECT_TRUE(Touches().empty());
    EXPECT_TRUE(TakeNotifications().empty()) << "a panel per movement, not per message";
    ui.Pots().Update(1);
    EXPECT_EQ(Touches(), std::vector<float>{kRelease});
    // The end of the touch brings one more panel, which carries the final value, 0.6 shown as
    // 60.000.
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"Unit 1 | Synth - Maker | Resonance | 60.000 | 327,0,Open the "
                                                            "mapping editor," +
                                                            std::to_string(client.id)});
    EXPECT_EQ(rig.device->Text(LEFT, 1), "          60.000");
}

TEST_F(Rows, ASensorHoldsItsTouchHoweverLongItLasts)
{
    rig.Assign(client, ENCODERS, 0);
    Drain();
    rig.Inject({0xB0, 48, 127});  // the sensor of encoder 0
    // The steps are the distance from 64, so 66 means +2.
    rig.Inject({0xB0, 40, 66});   // two steps
    rig.Tick();
    EXPECT_EQ(Touches(), std::vector<float>{kTouch});
    // Twenty seconds pass without a release, because the sensor has not let go. The one-second
    // limit of a plain movement does not apply here.
    ui.Encoders().Update(20000);
    EXPECT_TRUE(Touches().empty());
    rig.Inject({0xB0, 48, 0});
    rig.Tick();
    EXPECT_EQ(Touches(), std::vector<float>{kRelease});
}

TEST_F(Rows, StepsRaiseAPanelOnlyAfterAQuietSecond)
{
    rig.Assign(client, ENCODERS, 0);
    Drain();
    for (int i = 0; i < 3; ++i)
        rig.Send(ENCODERS, 1.0f, QuorvelEvent::RELATIVE);
    // Three steps in quick succession share one panel.
    EXPECT_EQ(TakeNotifications().size(), 1u);
    ui.Encoders().Update(1000);
    rig.Send(ENCODERS, -1.0f, QuorvelEvent::RELATIVE);
    // This count covers both the quiet second and the step after it, so together they raise
    // exactly one panel.
    EXPECT_EQ(TakeNotifications().size(), 1u);
}

TEST_F(Rows, ARefreshReleasesOnlyWhatWasTouched)
{
    rig.Assign(client, POTS, 1);
    rig.Assign(client, POTS + 1, 2);
    Drain();
    ui.Refresh();
    EXPECT_TRUE(Touches().empty()) << "nothing was touched";
    rig.Send(POTS, 0.3f);
    // Takes away the touch and the value of the movement, so that the refresh alone accounts for
    // what is read next.
    Drain();
    ui.Refresh();
    const std::vector<ParamRequest> sent = client.Requests();
    // The pot at position 9 was assigned but not moved, so parameter 2 gets no release. The
    // refresh does not resend a value either.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, 1);
    EXPECT_EQ(sent[0].value, kRelease);
}

TEST_F(Rows, APageTurnReleasesTheControlThatWasTouchedNotTheOneNowThere)
{
    map.AddPage();
    rig.Assign(client, POTS, 1);
    // The same pot controls parameter 1 at position 8 and parameter 4 at position 48. A release
    // looked up after the page turn would go to parameter 4 and leave parameter 1 held.
    rig.Assign(client, PAGE_SIZE + POTS, 4);
    rig.Send(POTS, 0.3f);
    Drain();
    rig.Send(QUORVEL_PAGE_DOWN);
    const std::vector<ParamRequest> sent = client.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, 1);
    EXPECT_EQ(sent[0].value, kRelease);
}

TEST_F(Rows, InLearnModeAMovementLearnsAndARowLearningByTouchStillSteps)
{
    rig.Assign(client, ENCODERS, 0);
    // With this set, a turn of an encoder keeps its normal effect in learn mode and the touch
    // sensor picks the control to learn.
    ui.Encoders().SetLearnByTouch(true);
    ui.EnableLearn(true, true);
    Drain();
    rig.Send(ENCODERS, 2.0f, QuorvelEvent::RELATIVE);
    EXPECT_FALSE(Sent().empty()) << "the step still moves the parameter";
    EXPECT_FALSE(Mentions(TakeNotifications(), "Ready to Learn"));
    rig.Send(ENCODERS, 1.0f, QuorvelEvent::TOUCH);
    EXPECT_TRUE(Mentions(TakeNotifications(), "Ready to Learn Control: Encoders 1, Page 1"));
    rig.Send(POTS, 0.4f);
    EXPECT_TRUE(Mentions(TakeNotifications(), "Ready to Learn Control: Pots 1, Page 1"));
    // The check at the step emptied the requests, so this covers the touch and the pot movement:
    // neither sends anything to the client. The pot row has no learning by touch set and learns
    // from the movement itself.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Rows, AnEncoderRingShowsWhetherItsControlIsAssignedAndCentred)
{
    ui.Encoders().LEDActivate();
    // Each change of a ring posts three events on the encoder's own code, in a fixed order. The
    // last is the value from EncoderLEDValue, where 0 means that no control is assigned.
    EXPECT_EQ(Of(rig.device->TakePosted(), ENCODERS), (std::vector<std::string>{"0 128", "0 128", "0 0"}));
    client.Describe(3, "Pan", -50, 50);
    rig.Assign(client, ENCODERS, 3);
    // The parameter stands at 0.5, so the last event is 1 + 50 = 51. The range of -50 to 50 is
    // what makes this control a centred one.
    EXPECT_EQ(Of(rig.device->TakePosted(), ENCODERS), (std::vector<std::string>{"0 127", "0 160", "0 51"}));
    ui.Encoders().LEDDeActivate(true);
    EXPECT_EQ(Of(rig.device->TakePosted(), ENCODERS), (std::vector<std::string>{"0 76", "0 128", "0 0"}));
}

TEST_F(Rows, AButtonLEDShowsKeystrokesUnboundLitAndDark)
{
    rig.Send(BUTTON_SELECT);
    // An unbound button is shown with a value below 0, which ButtonLEDValue turns into 3. Position
    // 17 is code 11 in the record.
    EXPECT_EQ(Of(rig.device->TakePosted(), BUTTONS + 1), std::vector<std::string>{Out(BUTTONS + 1, 3)});
    Control keys(map);
    keys.SetKeystroke({KeyEvent{0x31, ' ', 0}});
    // A control with keystrokes is placed without a parameter, hence -1. Its LED gets 2, the
    // answer of ButtonLEDValue for a value above 1.
    map.QuorvelControl(keys, BUTTONS + 1, -1, false, false);
    EXPECT_EQ(Of(rig.device->TakePosted(), BUTTONS + 1), std::vector<std::string>{Out(BUTTONS + 1, 2)});
    client.Describe(0, "Bypass", 0, 1, 1);
    client.Report(0, 1.0f, "On");
    rig.Assign(client, BUTTONS + 1, 0);
    EXPECT_EQ(Of(rig.device->TakePosted(), BUTTONS + 1), std::vector<std::string>{Out(BUTTONS + 1, 127)});
    client.ReportAndLearn(0, 0.0f);
    EXPECT_EQ(Of(rig.device->TakePosted(), BUTTONS + 1), std::vector<std::string>{Out(BUTTONS + 1, 0)});
}

struct PadCase {
    const char* name;
    bool stepped;
    std::vector<float> sent;  // values, touches left out
};

// Rows already derives from ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class Pads : public Rows, public ::testing::WithParamInterface<PadCase> {};

TEST_P(Pads, AHitSetsTheValueAndTheReleaseCountsOnlyForSteps)
{
    rig.Assign(client, PADS, 2);
    // The pad is left as assigned for the stepped case; a step of 0 turns it into a continuous
    // control, for which the release must send no value.
    if (!GetParam().stepped)
        map.GetControl(PADS).SetStep(0.0f);
    Drain();
    rig.Send(PADS, 0.8f);
    // A pad reports its release as a hit of strength 0. Sent on for a continuous parameter, it
    // would undo the 0.8 that the hit has just set.
    rig.Send(PADS, 0.0f);
    std::vector<float> values;
    for (float v : Sent())
        if (v < 2.0f)
            values.push_back(v);
    ASSERT_EQ(values.size(), GetParam().sent.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], GetParam().sent[i], 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pads,
                         ::testing::Values(PadCase{"Continuous", false, {0.8f}}, PadCase{"Stepped", true, {0.8f, 0.0f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rows, AFeedbackSliderFollowsItsParameterUpToTheTop)
{
    rig.Assign(client, SLIDERS, 1);
    Drain();
    client.ReportAndLearn(1, 1.0f);
    // The menu holds the right display throughout, so this feedback does not depend on the slider
    // row being the one shown.
    EXPECT_EQ(Of(rig.device->TakePosted(), SLIDERS), std::vector<std::string>{Out(SLIDERS, 127)});
    client.ReportAndLearn(1, 0.5f);
    // Half way is 0.5 * 127 = 63.5, and the fraction is cut, not rounded.
    EXPECT_EQ(Of(rig.device->TakePosted(), SLIDERS), std::vector<std::string>{Out(SLIDERS, 63)});
}

TEST_F(Rows, TheViewRemapsAPositionOrClearsIt)
{
    IViewRow& row = *ui.GetRow(0);
    row.RemapControl(1, 5);
    EXPECT_EQ(map.GetControl(ENCODERS + 1).GetParamIndex(), 5);
    // The text counts from 1, so index 1 of the row is "Encoder 2". Parameter 5 is "Decay" in the
    // fixture's list.
    EXPECT_TRUE(Mentions(TakeNotifications(), "Decay assigned to Encoder 2, Page 1"));
    // Compares addresses: the view gets the control that lives in the map, so it sees later
    // changes to it.
    EXPECT_EQ(row.GetControlInfo(1), &map.GetControl(ENCODERS + 1));
    EXPECT_EQ(row.GetControlMappedIndex(1), ENCODERS + 1);
    EXPECT_EQ(row.GetType(), CONTROL_ENCODER);
    row.RemapControl(1, -1);
    EXPECT_EQ(map.GetControl(ENCODERS + 1).GetParamIndex(), -1);
}

// Keeps every call as a pair of its two flags, so a test can count each kind apart.
class Listener : public IControlListener {
public:
    void NotifyControl(bool notify, bool touched) override { calls.push_back({notify, touched}); }
    std::vector<std::pair<bool, bool>> calls;
};

TEST_F(Rows, ABoundWidgetHearsOfItsControlUntilItUnbinds)
{
    rig.Assign(client, POTS + 2, 1);
    Listener widget, other;
    IViewRow& row = *ui.GetRow(1);
    // A position holds one listener. This one is bound first just to be replaced by the next line.
    row.BindViewToControl(2, &other);
    row.BindViewToControl(2, &widget);
    rig.Send(POTS + 2, 0.4f);
    rig.Send(POTS + 2, 1.0f, QuorvelEvent::TOUCH);
    // The value change itself is heard too, without a panel.
    const auto heard = [&widget](bool notify, bool touched) {
        return std::count(widget.calls.begin(), widget.calls.end(), std::make_pair(notify, touched));
    };
    EXPECT_EQ(heard(true, false), 1) << "the movement";
    EXPECT_EQ(heard(true, true), 1) << "the touch";
    EXPECT_GE(heard(false, false), 1) << "the value";
    EXPECT_TRUE(other.calls.empty()) << "the later binding replaced it";
    const std::size_t before = widget.calls.size();
    // After this the row refers to neither of the local listeners, both of which end with the test
    // body while the fixture's device lives on.
    row.ClearBinding(&widget);
    rig.Send(POTS + 2, 0.5f);
    EXPECT_EQ(widget.calls.size(), before);
    // Position 2 has no listener any more; the call just has to return without one.
    row.NotifyClient(2);
}

TEST_F(Rows, TheRowsOfOneDisplayTakeItFromEachOther)
{
    rig.Assign(client, POTS, 1);
    rig.Send(POT_SELECT);
    EXPECT_TRUE(ui.Pots().IsActive());
    EXPECT_FALSE(ui.Encoders().IsActive());
    EXPECT_TRUE(ui.Menu().IsActive()) << "the other display keeps its row";
    const std::vector<std::string> posted = rig.device->TakePosted();
    // The select LEDs follow the change of row: code 81 is posted as "51 0" and code 83 as "53 1".
    EXPECT_TRUE(Mentions(posted, Out(ENCODER_SELECT, 0)));
    EXPECT_TRUE(Mentions(posted, Out(POT_SELECT, 1)));
    // "Resonance" has 9 characters, one more than a cell holds, and position 9 is unassigned, so
    // the name is shown in full.
    EXPECT_EQ(rig.device->Text(LEFT, 0), "Resonance") << "a long name spills into the free cell beside it";
}

} // namespace
