// Mapped controls on a map of the test device, bound to parameters of a client played
// in raw socket frames: what each hardware movement sends to the client.
#include "server/app/QuorvelAppImpl.h"
#include "server/maps/tests/MapTestSupport.h"
#include "platform/core/HostTime.h"
#include "platform/ui/KeyboardEvents.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace MapTest;

namespace {

// Plays hardware movements into a control and compares what the client receives as requests. Bound
// describes parameter 0 over the client's connection and builds a control from what the proxy then
// holds; a test reports a value, moves the control, and Sent with Join turns the requests into one
// text, so that values, count and order are checked together. The client must report before
// UpdateCatchValue, since that takes over the reported value. The pick-up preference belongs to
// the application and not to the fixture, so it is shared by the tests and has to be put back.
class ControlTest : public ::testing::Test {
protected:
    // Requests made while the map was set up are thrown away here, so that the first Sent() of a
    // test starts from nothing.
    ControlTest() : map(rig.MapOf(client)) { client.Requests(); }
    // The application outlives the fixture: with pick-up left on, a later test would lose its
    // first movements.
    ~ControlTest() override { App().SetPickup(false); }

    // A control bound to parameter 0 with that range and step.
    Control Bound(int min = 0, int max = 100, int step = 1)
    {
        // The description has to arrive first, as the next line reads the range and name back from
        // the proxy. A second call in one test describes parameter 0 afresh.
        client.Describe(0, "Cutoff", min, max, step);
        Quorvel::ParamInfo info = client->GetParameter(0).info;
        return Control(info, map, 0);
    }
    // The values of the parameter requests sent since the last call.
    std::vector<float> Sent()
    {
        // Reading empties the client's list, so a call whose result is ignored discards what was
        // sent before it. Touches are requests too and show up here with their own values.
        std::vector<float> values;
        for (const ParamRequest& request : client.Requests())
            values.push_back(request.value);
        return values;
    }

    // The order of these members matters: map is bound from client and rig in the constructor, and
    // on destruction the rig goes while the client still exists.
    Client client;
    Rig rig;
    Mapping& map;
};

// Gives "" for no values, which is how a case says that nothing was sent. %g rounds to six
// significant digits, so 0.6f reads "0.6" and not its inexact binary value.
std::string Join(const std::vector<float>& values)
{
    std::string text;
    for (float v : values) {
        char one[32];
        std::snprintf(one, sizeof one, "%s%g", text.empty() ? "" : " ", double(v));
        text += one;
    }
    return text;
}

// --- Pick-up ----------------------------------------------------------------------------

struct PickupCase {
    const char* behaviour;
    bool pickup;
    // Hardware positions from 0 to 1, in the order they are played.
    std::vector<float> moves;
    const char* sent;  // the values that reached the client
};

class Pickup : public ControlTest, public ::testing::WithParamInterface<PickupCase> {};

// The parameter stands at 0.5. From below, 0.1 and 0.3 are held back, 0.6 passes the value and is
// sent, and 0.7 follows freely.
TEST_P(Pickup, SendsOnlyOnceTheHardwareReachedTheValue)
{
    const PickupCase& c = GetParam();
    App().SetPickup(c.pickup);
    client.Report(0, 0.5f);
    Control control = Bound();
    // Takes the reported 0.5 as the value to catch; without it the control would have nothing set
    // to compare the movements with.
    control.UpdateCatchValue(true);
    for (float x : c.moves)
        control.UpdateValueFromController(x, 1, false);
    EXPECT_EQ(Join(Sent()), c.sent) << c.behaviour;
}

// A first position of exactly 0.5 sends nothing itself, but the next movement goes out whichever
// way it leads.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pickup,
    ::testing::Values(PickupCase{"catching from below", true, {0.1f, 0.3f, 0.6f, 0.7f}, "0.6 0.7"},
                      PickupCase{"catching from above", true, {0.9f, 0.7f, 0.4f, 0.2f}, "0.4 0.2"},
                      PickupCase{"a first position on the value catches moving up", true, {0.5f, 0.6f}, "0.6"},
                      PickupCase{"a first position on the value catches moving down", true, {0.5f, 0.4f}, "0.4"},
                      PickupCase{"staying on one side never sends", true, {0.1f, 0.2f, 0.45f}, ""},
                      PickupCase{"without pick-up every movement sends", false, {0.1f, 0.3f}, "0.1 0.3"}));

// After a reset the control has no earlier position to compare with, so a movement to 0.5, the
// very value to catch, returns false. The 0.6 before it was sent because it passed 0.5 coming from
// 0.1.
TEST_F(ControlTest, TheFirstMovementAfterAResetNeverSendsEvenOnTheValue)
{
    App().SetPickup(true);
    client.Report(0, 0.5f);
    Control control = Bound();
    control.UpdateCatchValue(true);
    control.UpdateValueFromController(0.1f, 1, false);
    control.UpdateValueFromController(0.6f, 1, false);
    EXPECT_TRUE(control.IsCaught());
    control.InvalidateCatchValue();
    EXPECT_FALSE(control.UpdateValueFromController(0.5f, 1, false));
    EXPECT_FALSE(control.IsCaught());
    EXPECT_EQ(Join(Sent()), "0.6");
    // The last argument forces the value past pick-up, and the control counts as caught from then
    // on.
    EXPECT_TRUE(control.UpdateValueFromController(0.4f, 1, true)) << "a forced value always goes";
    EXPECT_TRUE(control.IsCaught());
}

struct RecatchCase {
    const char* behaviour;
    int afterMs;      // between the last movement and the host's change
    bool fromServer;  // the change answers this server
    bool caught;
};

class Recatch : public ControlTest, public ::testing::WithParamInterface<RecatchCase> {};

// A control in use must not lose its grip to a change by the host, but after a pause of 1000 ms it
// has to reach the new value first. An answer to this server's own request leaves it caught
// however late it comes.
TEST_P(Recatch, AHostChangeASecondAfterTheLastMovementMakesTheControlCatchAgain)
{
    const RecatchCase& c = GetParam();
    // Must exist before the movements are stamped, so that their times and the later check come
    // from the same clock.
    Testing::FakeClock clock;
    App().SetPickup(true);
    client.Report(0, 0.5f);
    Control control = Bound();
    control.UpdateCatchValue(true);
    control.UpdateValueFromController(0.4f, Platform::HostTimeNanos(), false);
    control.UpdateValueFromController(0.6f, Platform::HostTimeNanos(), false);
    ASSERT_TRUE(control.IsCaught());
    // Drops the 0.6 that caught the value, leaving the movements after the host's change for the
    // last check.
    Sent();

    clock.AdvanceMs(c.afterMs);
    client.Report(0, 0.9f);
    control.UpdateCatchValue(c.fromServer);
    EXPECT_EQ(control.IsCaught(), c.caught) << c.behaviour;
    EXPECT_FLOAT_EQ(control.GetCatchValue(), 0.9f);

    // 0.65 is still below the new value 0.9, so it goes out only if the control stayed caught;
    // 0.95 passes 0.9 and goes out in both cases.
    control.UpdateValueFromController(0.65f, Platform::HostTimeNanos(), false);
    control.UpdateValueFromController(0.95f, Platform::HostTimeNanos(), false);
    EXPECT_EQ(Join(Sent()), c.caught ? "0.65 0.95" : "0.95") << c.behaviour;
}

// 999 and 1000 ms stand on either side of the limit.
INSTANTIATE_TEST_SUITE_P(Cases, Recatch,
                         ::testing::Values(RecatchCase{"a second later", 1000, false, false},
                                           RecatchCase{"long after", 60000, false, false},
                                           RecatchCase{"within the second", 999, false, true},
                                           RecatchCase{"an answer to this server", 5000, true, true}));

// --- Relative steps, buttons and encoders -----------------------------------------------

TEST_F(ControlTest, ARelativeControlSendsRawStepsThatTheProxyDoesNotCache)
{
    client.Report(0, 0.3f);
    Control control = Bound();
    // Limits and step all zero are what makes the control relative.
    control.SetLimits(0, 0, 0);
    ASSERT_TRUE(control.IsRelative());
    control.Increment(3, 1);
    control.Increment(-2, 1);
    control.ButtonPress(true, 1);
    control.ButtonPress(false, 1);
    // Steps are sent around 128: 3 gives 131 and -2 gives 126. The press and release together add
    // a single 128, a step of nothing.
    EXPECT_EQ(Join(Sent()), "131 126 128");
    // A raw step is no parameter value: stored in the proxy, 131 would replace the real 0.3.
    EXPECT_FLOAT_EQ(client->GetParameter(0).value, 0.3f);
    EXPECT_TRUE(control.IsButtonLit(0.1f));
    EXPECT_TRUE(control.IsCentreBased());
}

struct ButtonCase {
    const char* behaviour;
    int min, max, step;
    std::vector<bool> presses;  // true a press, false a release
    const char* sent;
};

class Buttons : public ControlTest, public ::testing::WithParamInterface<ButtonCase> {};

// No report comes between the presses, so a press builds on the value the one before it left.
TEST_P(Buttons, TheButtonDefaultGivesTheKindThatTheRangeCallsFor)
{
    const ButtonCase& c = GetParam();
    client.Report(0, 0.0f);
    Control control = Bound(c.min, c.max, c.step);
    // Has to follow the binding, because the kind of button is derived from the parameter's range
    // and step.
    control.SetButtonDefault();
    for (bool press : c.presses)
        control.ButtonPress(press, 1);
    EXPECT_EQ(Join(Sent()), c.sent) << c.behaviour;
}

// In 0..4 one step is 1/4 of the range, and the press after 1 wraps to 0. A toggle ignores
// releases, so four events give three values, while the momentary button sends 0 on release.
INSTANTIATE_TEST_SUITE_P(
    Cases, Buttons,
    ::testing::Values(ButtonCase{"0..1 in steps of 1 toggles", 0, 1, 1, {true, false, true, true}, "1 0 1"},
                      ButtonCase{"0..4 in steps of 1 steps round", 0, 4, 1, {true, true, true, true, true, true},
                                 "0.25 0.5 0.75 1 0 0.25"},
                      ButtonCase{"0..100 in steps of 1 toggles the ends", 0, 100, 1, {true, true}, "1 0"},
                      ButtonCase{"a continuous parameter is momentary", 0, 100, 0, {true, false}, "1 0"},
                      ButtonCase{"an inverted range toggles from its high end", 100, 0, 1, {true, true}, "1 0"}));

struct EncoderCase {
    int min, max, step;
    float expected;  // the step in parameter units
};

class EncoderDefault : public ControlTest, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(EncoderDefault, KeepsBetweenTwoAndNinetyNineStepsBetweenTheLimits)
{
    const EncoderCase& c = GetParam();
    Control control = Bound(c.min, c.max, c.step);
    control.SetEncoderDefault();
    EXPECT_FLOAT_EQ(control.GetStep(), c.expected) << c.min << ".." << c.max << " step " << c.step;
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderDefault,
                         ::testing::Values(EncoderCase{0, 127, 1, 1.0f}, EncoderCase{0, 1000, 1, 10.0f},
                                           EncoderCase{0, 10, 2, 2.0f}, EncoderCase{0, 10, 0, 0.1f},
                                           EncoderCase{0, 1, 1, 0.01f}, EncoderCase{-50, 50, 1, 1.0f}));

// One encoder step is 1 of 10, so 0.1 of the range. From 0.95 it would reach 1.05 and is cut to 1;
// four steps down from 0.05 end at 0.
TEST_F(ControlTest, AnEncoderAtItsEndDoesNotPushFurtherButComesBackClamped)
{
    Control control = Bound(0, 10, 1);
    control.SetEncoderDefault();
    client.Report(0, 1.0f);
    control.Increment(1, 1);
    EXPECT_EQ(Join(Sent()), "") << "at hi moving up";
    control.Increment(-1, 1);
    EXPECT_EQ(Join(Sent()), "0.9");
    client.Report(0, 0.95f);
    control.Increment(1, 1);
    EXPECT_EQ(Join(Sent()), "1") << "an overshoot is clamped";
    client.Report(0, 0.05f);
    control.Increment(-4, 1);
    EXPECT_EQ(Join(Sent()), "0");
}

// --- Limits -----------------------------------------------------------------------------

TEST_F(ControlTest, InvertedLimitsTurnTheHardwareRoundAndNeverLeaveTheRange)
{
    Control control = Bound(0, 100);
    // The high limit comes first, so 20 is what the top of the hardware reaches and 80 the bottom:
    // position 0 sends 0.8 and position 1 sends 0.2.
    control.SetLimits(20, 80, 10);
    control.UpdateValueFromController(0.0f, 1, true);
    control.UpdateValueFromController(1.0f, 1, true);
    EXPECT_EQ(Join(Sent()), "0.8 0.2");
    control.SetLimits(150, -40, 10);
    EXPECT_FLOAT_EQ(control.GetHigh(), 100.0f) << "limits stay inside the range";
    EXPECT_FLOAT_EQ(control.GetLow(), 0.0f);
}

// With minimum and maximum both 50 the width is zero, and a conversion that divided by it would
// give NaN or infinity.
TEST_F(ControlTest, AParameterWithoutARangeSendsAFixedValueAndNeverNaN)
{
    client.Report(0, 0.5f);
    Control control = Bound(50, 50, 1);
    control.UpdateValueFromController(0.7f, 1, true);
    control.Increment(3, 1);
    control.ButtonPress(true, 1);
    for (const float value : Sent())
        EXPECT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f) << value;
    EXPECT_FLOAT_EQ(control.Increment(3), control.GetValue()) << "no steps in no range";
    EXPECT_TRUE(control.IsEqualWithinStepSize(0.5f, 0.5f));
    EXPECT_FALSE(control.IsCentreBased());
}

// A control made from the map alone has no parameter; its inputs must do nothing and its value
// reads 0.
TEST_F(ControlTest, AnUnboundControlSendsNothing)
{
    Control control(map);
    control.UpdateValueFromController(0.5f, 1, true);
    control.ButtonPress(true, 1);
    control.Touch(true, 1, false);
    EXPECT_TRUE(client.Requests().empty());
    EXPECT_FLOAT_EQ(control.GetValue(), 0.0f);
}

TEST_F(ControlTest, TouchesAreSentAndRecordedUnlessRaw)
{
    Control control = Bound();
    control.Touch(true, 7, false);
    EXPECT_TRUE(client->GetParameter(0).touched);
    // The raw release still reaches the client and ends the control's own touch; just the proxy's
    // record stays as it was.
    control.Touch(false, 8, true);
    EXPECT_TRUE(client->GetParameter(0).touched) << "a raw release is not recorded";
    EXPECT_FALSE(control.IsTouched());
    EXPECT_EQ(Join(Sent()), "513 512");
}

// --- Texts and names ---------------------------------------------------------------------

struct TextCase {
    const char* behaviour;
    const char* name;
    int min, max;
    // False leaves the parameter without a report, so there is no value to show.
    bool cached;
    float value;
    const char* clientText;
    const char* expected;
};

class ValueText : public ControlTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ValueText, ShowsTheClientsTextOrTheValueInParameterUnits)
{
    const TextCase& c = GetParam();
    Control control = Bound(c.min, c.max);
    control.SetName(c.name);
    if (c.cached)
        client.Report(0, c.value, c.clientText);
    EXPECT_EQ(control.GetValueString(), c.expected) << c.behaviour;
}

// The units count up from the lower end even when the range is inverted: 0.25 of 100..0 is 25. For
// -64..63 the middle is -64 + 0.5 * 127 = -0.5. A control without a name shows nothing, even if
// the client sent a text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueText,
    ::testing::Values(TextCase{"inverted range, no client text", "Cutoff", 100, 0, true, 0.25f, "", "25.000"},
                      TextCase{"negative range", "Pan", -64, 63, true, 0.5f, "", "-0.500"},
                      TextCase{"the client's text", "Cutoff", 0, 100, true, 0.5f, "Half", "Half"},
                      TextCase{"no name", "", 0, 100, true, 0.5f, "Half", ""},
                      TextCase{"no value yet", "Cutoff", 0, 100, false, 0.0f, "", ""}));

// The client's new name replaces the shown one only while the user has not changed it; the
// original name is updated in both cases. A null name leaves the shown one alone.
TEST_F(ControlTest, ANameTheUserTypedSurvivesARenameByTheClient)
{
    Control control = Bound();
    control.SetName("Filter");
    control.SetOriginalName("Cutoff Freq");
    EXPECT_STREQ(control.GetName(), "Filter");
    EXPECT_EQ(control.GetOriginalName(), "Cutoff Freq");

    Control untouched = Bound();
    untouched.SetOriginalName("Cutoff Freq");
    EXPECT_STREQ(untouched.GetName(), "Cutoff Freq");
    untouched.SetOriginalName("-");
    EXPECT_STREQ(untouched.GetName(), "-");
    untouched.SetName(nullptr);
    EXPECT_STREQ(untouched.GetName(), "-");
}

TEST_F(ControlTest, KeystrokesUnbindTheParameterAndAreTypedOnPress)
{
    // Empties the list of posted keys, so that the comparison below sees this test's alone.
    Platform::TakePostedKeyboardEvents();
    Control control = Bound();
    control.SetKeystroke({KeyEvent{1, 'S', KeyEvent::COMMAND | 0x1, 1}, KeyEvent{36, 13, 0, 36}});
    EXPECT_EQ(control.GetParamIndex(), -1);
    EXPECT_EQ(control.GetOriginalName(), "Apple+S Return ");
    EXPECT_STREQ(control.GetName(), "Apple+S Return ");
    control.ButtonPress(true, 1);
    control.ButtonPress(false, 1);
    // A key goes down and up before the next one starts. The extra 0x1 in the modifiers is not
    // passed on: the command flag arrives by itself.
    const std::vector<Platform::KeyboardEvent> expected = {
        {1, true, Platform::kCommandKeyFlag}, {1, false, Platform::kCommandKeyFlag}, {36, true, 0}, {36, false, 0}};
    EXPECT_EQ(Platform::TakePostedKeyboardEvents(), expected) << "pressed once, the release types nothing";
    EXPECT_TRUE(client.Requests().empty());
}

// Divisions count positions, ends included: 0..100 in steps of 25 has 4 steps and so 5 divisions.
// One division has no step between positions and gives 0 instead of dividing by zero.
TEST_F(ControlTest, StepsAndDivisionsConvertBothWays)
{
    EXPECT_EQ(Control::StepToDivs(0, 0, 100), 0);
    EXPECT_EQ(Control::StepToDivs(25, 0, 100), 5);
    EXPECT_EQ(Control::StepToDivs(-25, 100, 0), 5);
    EXPECT_FLOAT_EQ(Control::DivsToStep(5, 0, 100), 25.0f);
    EXPECT_FLOAT_EQ(Control::DivsToStep(1, 0, 100), 0.0f);
    // Converting NaN or a number too large for int is undefined in C++, so Truncate gives 0 for
    // the one and the largest int for the other. Otherwise it cuts toward zero.
    EXPECT_EQ(Control::Truncate(NAN), 0);
    EXPECT_EQ(Control::Truncate(1e30f), 2147483647);
    EXPECT_EQ(Control::Truncate(-2.7f), -2);
}

} // namespace
