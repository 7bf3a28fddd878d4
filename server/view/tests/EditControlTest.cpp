// The edit controls without a map: their shapes, their drawing from a given state, the
// skinned pictures, and their mouse, key and drag-and-drop input.
#include "platform/ui/ContextMenu.h"
#include "server/interfaces/IViewRow.h"
#include "server/view/EditFieldRange.h"
#include "server/view/ViewEvent.h"
#include "server/view/controls/ButtonControl.h"
#include "server/view/controls/EncoderControl.h"
#include "server/view/controls/PadControl.h"
#include "server/view/controls/SkinnedControls.h"
#include "server/view/controls/SliderControl.h"
#include "server/view/tests/ViewTestSupport.h"
#include "server/view/widgets/EditableText.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/StaticText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

using namespace ViewTest;

namespace {

// A control of class T whose state the test sets.
template <class T>
struct Stated : T {
    using T::T;
    using EditControl::ApplyState;
};

// A row without controls whose positions map to first + i; it records what the
// widgets ask of it.
class FakeRow : public IViewRow {
public:
    // The base of the mapped indices: with the default 100, position 1 maps to 101, and that
    // number is what a control reports as its data ID and carries in its events.
    explicit FakeRow(int first = 100) : first(first) {}
    int GetControlMappedIndex(int i) const override { return first + i; }
    void NotifyListener(const Control*, bool, bool) override {}
    // Only the three calls that record themselves can be asserted on through calls; listener
    // notices and remaps leave no trace. The position is recorded, not the mapped index, so a
    // mix-up of the two shows in the string.
    void BindViewToControl(int i, IControlListener* l) override { calls.push_back("bind " + std::to_string(i)); }
    void ClearBinding(IControlListener*) override { calls.push_back("clear"); }
    void NotifyClient(int i) override { calls.push_back("notify " + std::to_string(i)); }
    void RemapControl(int i, int param) override {}
    int first;
    std::vector<std::string> calls;
};

EditControl::State Assigned(float value)
{
    // Every other field keeps the default of State, so a test adds just the flags it is about. The
    // value is the stored, physical position: an inverted control stands at 1 - value of its
    // parameter.
    EditControl::State s;
    s.assigned = true;
    s.value = value;
    return s;
}

// A point on an encoder's ring (w = 0.2 at (0.1, 0.1)) at a cairo angle.
std::pair<double, double> OnRing(double angle)
{
    // For w = 0.2 the centre comes out at (0.2, 0.2) and the radius at 0.08. Cairo's y axis points
    // down and its angles grow clockwise, so -0.5 pi is the top of the ring, (0.2, 0.12), -0.65 pi
    // lies to its left and -0.35 pi to its right.
    const double w = 0.2, cx = 0.1 + w / 2, cy = 0.1 + 1.6 * w / 2 - 0.3 * w;
    return {cx + 0.4 * w * std::cos(angle), cy + 0.4 * w * std::sin(angle)};
}

const Colour TRACK{0.3, 0.3, 0.3, 0.5};     // an unassigned ring's track over black
const Colour LIT_TRACK{0.8, 0.8, 0.8, 0.5}; // an assigned ring's track

} // namespace

// Shapes --------------------------------------------------------------------------------------

TEST(EditControlShapes, EachClassReshapesItsRectangleFromTheGivenWidth)
{
    // The type only picks the constructor in the switch and labels a failure. A new row needs a
    // matching case there, otherwise control stays null and the checks dereference it. The
    // expected rectangles are multiples of w about the given box's centre where the shape is
    // wider: the sustain button is 0.18 wide, so its x is 0.15 - 0.09 = 0.06.
    struct Case {
        int type;
        double x, y, w, h;
    } cases[] = {
        {0, 0.1, 0.1, 0.1, 0.16},     // encoder
        {6, 0.1, 0.1, 0.1, 0.3},      // slider
        {3, 0.1, 0.1, 0.1, 0.05},     // grid pad
        {5, 0.1, 0.1, 0.1, 0.1},      // phone button
        {13, 0.06, 0.1, 0.18, 0.16},  // sustain: 1.8w centred
        {9, 0.1, 0.1, 0.1, 0.16},     // drum pad
        {14, 0.1, 0.1, 0.1, 0.22},    // mod wheel
        {7, 0.06, 0.1, 0.18, 0.18},   // crossfader
        {8, -0.16, 0.1, 0.62, 0.1},   // phone slider: 6.2w about the same centre
        {10, 0.07, 0.095, 0.16, 0.187},  // X pad
        {11, 0.15 - 0.75 * 0.325, 0.095, 0.325, 0.1275},  // Y pad: about the pad box's centre
    };
    RecordingWindow window;
    for (const Case& c : cases) {
        std::unique_ptr<EditControl> control;
        // All the controls get the same h of 0.5, which is none of the expected heights, so a
        // class that kept the given height instead of deriving it from w would fail.
        const double x = 0.1, y = 0.1, w = 0.1, h = 0.5;
        switch (c.type) {
        case 0: control = std::make_unique<EncoderControl>(&window, nullptr, 0, x, y, w, h); break;
        case 3: control = std::make_unique<MorvaControl>(&window, nullptr, 0, x, y, w, h); break;
        case 5: control = std::make_unique<iPhoneButtonControl>(&window, nullptr, 0, x, y, w, h); break;
        case 6: control = std::make_unique<SliderControl>(&window, nullptr, 0, x, y, w, h); break;
        case 7: control = std::make_unique<XFadeControl>(&window, nullptr, 0, x, y, w, h); break;
        case 8: control = std::make_unique<iPhoneSliderControl>(&window, nullptr, 0, x, y, w, h); break;
        case 9: control = std::make_unique<DrumpadControl>(&window, nullptr, 0, x, y, w, h); break;
        case 10: control = std::make_unique<XPadControl>(&window, nullptr, 0, x, y, w, h); break;
        case 11: control = std::make_unique<YPadControl>(&window, nullptr, 0, x, y, w, h); break;
        case 13: control = std::make_unique<SustainControl>(&window, nullptr, 0, x, y, w, h); break;
        case 14: control = std::make_unique<ModWheelControl>(&window, nullptr, 0, x, y, w, h); break;
        }
        EXPECT_NEAR(control->GetX(), c.x, 1e-9) << "type " << c.type;
        EXPECT_NEAR(control->GetY(), c.y, 1e-9) << "type " << c.type;
        EXPECT_NEAR(control->GetW(), c.w, 1e-9) << "type " << c.type;
        EXPECT_NEAR(control->GetH(), c.h, 1e-9) << "type " << c.type;
    }
}

TEST(EditControlShapes, TextsMoveWithTheShapeAndAGridPadNeverShowsItsValue)
{
    RecordingWindow window;
    EncoderControl encoder(&window, nullptr, 0, 0.1, 0.1, 0.1, 0.5);
    // With w = 0.1 the name lands at 0.19 and the value one further 0.3w below it, at 0.22. Both
    // are measured from the top of the reshaped control, so a change of an encoder's proportions
    // has to move these numbers too.
    EXPECT_NEAR(encoder.GetNameText()->GetY(), 0.1 + 0.06 + 0.03, 1e-9) << "0.6w, then down 0.3w";
    EXPECT_NEAR(encoder.GetValueText()->GetY(), 0.1 + 0.09 + 0.03, 1e-9);
    MorvaControl pad(&window, nullptr, 0, 0.1, 0.1, 0.1, 0.5);
    EXPECT_FALSE(pad.GetValueText()->IsVisible());
    pad.MarkDirty();
    EXPECT_FALSE(pad.GetValueText()->IsVisible()) << "not even after a refresh";
    EXPECT_NEAR(pad.GetNameText()->GetW(), 0.08, 1e-9);
    // Two insets of 0.05w add up: one centres the 0.9w box in the pad, the other narrows it to
    // 0.8w, which gives x = 0.11.
    EXPECT_NEAR(pad.GetNameText()->GetX(), 0.1 + 0.005 + 0.005, 1e-9) << "0.9w narrowed to 0.8w about its centre";
}

// Drawing ------------------------------------------------------------------------------------

TEST(EditControlDrawing, EncoderArcsFollowTheValueInversionAndCentre)
{
    // Each case looks at one point of the ring and names the colour there. The arc starts at the
    // left end, at the right end when inverted, and at the top when centre based. A stored 1.0
    // inverted is parameter 0, hence no arc, while a stored 0.0 inverted is parameter 1 and fills
    // the ring.
    struct Case {
        float value;
        bool assigned, inverted, centre;
        double angle;
        Colour expect;
        const char* behaviour;
    } cases[] = {
        {0.8f, false, false, false, -0.5 * M_PI, TRACK, "unassigned: grey at position 0 whatever its value"},
        {0.8f, true, false, false, -0.5 * M_PI, LIGHT_GREY, "assigned: the arc passes the top"},
        {0.3f, true, false, false, -0.5 * M_PI, LIT_TRACK, "below the middle: not at the top yet"},
        {1.0f, true, true, false, -0.5 * M_PI, LIT_TRACK, "inverted at the parameter's minimum: empty at the right end"},
        {0.0f, true, true, false, -0.5 * M_PI, LIGHT_GREY, "inverted at its maximum: all the way left"},
        {0.5f, true, false, true, -0.65 * M_PI, LIT_TRACK, "centred at 0.5: no arc beside the pointer"},
        {0.3f, true, false, true, -0.65 * M_PI, LIGHT_GREY, "centred below 0.5: grows to the left"},
        {0.3f, true, false, true, -0.35 * M_PI, LIT_TRACK, "and not to the right"},
    };
    Canvas canvas(1000, 1000);
    RecordingWindow window;
    for (const Case& c : cases) {
        // A new encoder for each case keeps flags of the previous one from leaking into the next
        // drawing.
        Stated<EncoderControl> encoder(&window, nullptr, 0, 0.1, 0.1, 0.2, 0.5);
        EditControl::State s = Assigned(c.value);
        s.assigned = c.assigned;
        s.inverted = c.inverted;
        s.centreBased = c.centre;
        // ApplyState stands in for the row: the control is built with a null row, so its state
        // comes from here alone. It has to precede Render, which draws the state it finds.
        encoder.ApplyState(s);
        canvas.Render(encoder);
        const auto [px, py] = OnRing(c.angle);
        EXPECT_TRUE(canvas.Shows(px, py, c.expect, 6)) << c.behaviour;
    }
}

TEST(EditControlDrawing, APotIsRedUntilCaughtAndAnEncoderNever)
{
    Canvas canvas(1000, 1000);
    RecordingWindow window;
    // The top of the ring is covered by the arc at value 1.0, so the pixel shows the arc's colour
    // and not the track's.
    const auto [px, py] = OnRing(-0.5 * M_PI);
    for (const bool caught : {false, true}) {
        Stated<PotControl> pot(&window, nullptr, 0, 0.1, 0.1, 0.2, 0.5);
        Stated<EncoderControl> encoder(&window, nullptr, 0, 0.1, 0.1, 0.2, 0.5);
        EditControl::State s = Assigned(1.0f);
        s.caught = caught;
        pot.ApplyState(s);
        // The encoder gets the very state the pot gets, including caught = false, which proves
        // that it ignores the flag instead of merely never seeing it.
        encoder.ApplyState(s);
        canvas.Render(pot);
        EXPECT_TRUE(canvas.Shows(px, py, caught ? LIGHT_GREY : HIGHLIGHT_RED, 6)) << caught;
        canvas.Render(encoder);
        EXPECT_TRUE(canvas.Shows(px, py, LIGHT_GREY, 6)) << caught;
    }
}

TEST(EditControlDrawing, ButtonsFillWhenLitSeenFromTheHardwareAndPadsGlowWithTheParameter)
{
    Canvas canvas(1000, 1000);
    RecordingWindow window;
    struct Case {
        // A button is filled when lit differs from inverted, and the four rows are the whole truth
        // table of that.
        bool lit, inverted, filled;
    } buttons[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, true}};
    for (const Case& c : buttons) {
        Stated<ButtonControl> button(&window, nullptr, 0, 0.1, 0.1, 0.2, 0.26);
        // The value stays 0 in all four cases, so the fill can come only from lit and inverted.
        EditControl::State s = Assigned(0);
        s.lit = c.lit;
        s.inverted = c.inverted;
        button.ApplyState(s);
        canvas.Render(button);
        // The button's box: (x + 0.1w, y + h/2 - w/2, 0.8w, 0.3w).
        EXPECT_EQ(canvas.Shows(0.2, 0.1 + 0.13 - 0.1 + 0.03, LIGHT_GREY, 6), c.filled) << c.lit << c.inverted;
    }
    for (const bool inverted : {false, true}) {
        // The sample point further down is built from the drum pad's own height of 1.6w = 0.32,
        // not the 0.2 given here: the centre is at 0.1 + 0.16, the lit area starts 0.14 above it,
        // and 0.075 into it gives y = 0.195.
        Stated<DrumpadControl> pad(&window, nullptr, 0, 0.1, 0.1, 0.2, 0.2);
        EditControl::State s = Assigned(0.25f);
        s.inverted = inverted;
        pad.ApplyState(s);
        canvas.Render(pad);
        // The glow's alpha is the parameter, not the stored value: 0.25 stored gives 0.25 plain
        // and 0.75 inverted.
        const double parameter = inverted ? 0.75 : 0.25;
        EXPECT_TRUE(canvas.Shows(0.2, 0.1 + 0.16 - 0.14 + 0.075, {0.8, 0.8, 0.8, parameter}, 6)) << inverted;
    }
}

TEST(EditControlDrawing, AFaderCapRisesWithItsValueAndSitsAtTheBottomUnassigned)
{
    Canvas canvas(1000, 1000);
    RecordingWindow window;
    // The lowest position of the cap's top edge, 0.28 here. Full travel is 1.7w, so value 1.0
    // lifts it to 0.11. The unassigned case keeps value 1.0 and still expects 0.28, which shows
    // that assignment is looked at before the value.
    const double w = 0.1, base = 0.1 + 1.5 * w + 0.3 * w;
    for (const auto& [value, assigned, capY] :
         {std::tuple{1.0f, true, base - 1.7 * w}, std::tuple{1.0f, false, base}, std::tuple{0.0f, true, base}}) {
        Stated<SliderControl> fader(&window, nullptr, 0, 0.1, 0.1, w, 0.5);
        EditControl::State s = Assigned(value);
        s.assigned = assigned;
        // Caught is set throughout, so the expected colour of the cap depends on the assignment
        // alone.
        s.caught = true;
        fader.ApplyState(s);
        canvas.Render(fader);
        EXPECT_TRUE(canvas.Shows(0.1 + 0.15 * w, capY + 0.1 * w, assigned ? LIGHT_GREY : MID_GREY, 6))
            << value << assigned;
    }
}

TEST(EditControlDrawing, SelectionKeystrokesAndTheHardwareFocusColourTheBackground)
{
    Canvas canvas(500, 500);
    RecordingWindow window;
    // A keystroke outranks plain selection: both together give gold, the keystroke alone its dim
    // form. Red stands for selection without a keystroke, and the veil is checked only with
    // neither of them.
    struct Case {
        bool keystroke, selected, active;
        Colour colour;
    } cases[] = {
        {true, true, false, GOLD},          {true, false, false, DIM_GOLD},
        {false, true, false, DIM_RED},      {false, false, true, HOVER_VEIL},
        {false, false, false, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Stated<SliderControl> fader(&window, nullptr, 0, 0.1, 0.1, 0.2, 0.5);
        EditControl::State s;
        s.hasKeystroke = c.keystroke;
        fader.ApplyState(s);
        // Selection and hardware focus are set on the control itself and are no part of State, so
        // ApplyState does not carry them. The background is read 0.005 inside the corner, clear of
        // the cap.
        fader.SetEmphasis(c.selected);
        fader.SetActive(c.active);
        canvas.Render(fader);
        EXPECT_TRUE(canvas.Shows(0.105, 0.105, c.colour)) << c.keystroke << c.selected << c.active;
    }
}

// Transport buttons ------------------------------------------------------------------------------

TEST(EditControlTransport, ATransportControlIsAGreyBoxWithItsSymbolAndNoTexts)
{
    // The menu script and the list of shown menus live in the platform layer, outside any test, so
    // leftovers of an earlier test would be counted here without the reset.
    Platform::ResetMenuScript();
    FakeInterface ui;
    FakeRow row;
    RecordingWindow window;
    // The key is the row and the position on it, the same pair given to the button's constructor.
    // The entries are in place before SetInterface, so a control can find its transport type as
    // soon as it has the interface.
    ui.transports[{&row, 0}] = TRANSPORT_RECORD;
    ui.transports[{&row, 1}] = -1;
    RecordingPage& page = InstallRecordingPage(window);
    auto* record = page.AddChild(std::make_unique<ButtonControl>(&window, &row, 0, 0.1, 0.1, 0.2, 0.26));
    auto* blank = page.AddChild(std::make_unique<ButtonControl>(&window, &row, 1, 0.5, 0.1, 0.2, 0.26));
    record->SetInterface(&ui);
    blank->SetInterface(&ui);
    // Discards whatever building the page has queued, so that the later check for an empty queue
    // speaks of the click alone.
    TakeQueued(window, page);
    // Starting from another value proves that the call writes its result. It returns true for type
    // -1 as well: a blank button still counts as a transport control, with no texts and no
    // selection.
    _Transport t = TRANSPORT_PLAY;
    EXPECT_TRUE(blank->IsTransportControl(&t));
    EXPECT_EQ(int(t), -1);
    EXPECT_FALSE(blank->GetNameText()->IsVisible());
    EXPECT_FALSE(blank->GetValueText()->IsVisible());
    EXPECT_FALSE(blank->IsSelectable());
    // Both points sampled below are the centres of their buttons, for instance 0.5 + 0.1 and 0.1 +
    // 0.13 for the blank one.
    Canvas canvas(1000, 1000);
    canvas.Render(page);
    EXPECT_TRUE(canvas.Shows(0.2, 0.23, HIGHLIGHT_RED)) << "the record dot";
    EXPECT_TRUE(canvas.Shows(0.6, 0.23, {0.2, 0.2, 0.2, 1})) << "type -1: only the box";
    page.HandleMouse(0.6, 0.2, true, false, false, false);
    EXPECT_TRUE(TakeQueued(window, page).empty()) << "a left click selects nothing";
    Platform::ScriptMenuChoice(0);
    page.HandleMouse(0.6, 0.2, true, false, false, true);
    EXPECT_EQ(Platform::TakeShownMenus().size(), 1u) << "the right button still opens the menu";
}

// Input ----------------------------------------------------------------------------------------

TEST(EditControlInput, ClicksMenuChoicesKeysAndDropsPostTheirEvents)
{
    Platform::ResetMenuScript();
    FakeRow row(100);
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    // The sliders share one row at positions 0 and 1, so their data IDs are 100 and 101, the
    // numbers all the events below carry.
    auto* a = page.AddChild(std::make_unique<SliderControl>(&window, &row, 0, 0.1, 0.1, 0.1, 0.3));
    auto* b = page.AddChild(std::make_unique<SliderControl>(&window, &row, 1, 0.5, 0.1, 0.1, 0.3));
    EXPECT_EQ(a->GetDataID(), 100);
    // The binding is made in the constructor, with the position and not the mapped index.
    EXPECT_EQ(row.calls.front(), "bind 0");
    TakeQueued(window, page);

    // The point lies inside the first slider only. A left click both queues the selection event
    // and shows the edit panel; the -1 passed to the panel differs from the 0 and 1 that the menu
    // items pass.
    page.HandleMouse(0.15, 0.2, true, false, false, false);
    EXPECT_EQ(TakeQueued(window, page), (std::vector<View::Event>{{260, 100, "", -1}}));
    EXPECT_EQ(window.editPanelShows.back(), (std::pair<bool, int>{true, -1}));

    // One scripted choice answers one menu. Of the five right clicks the first three have an
    // answer, the fourth opens a menu that closes unanswered, and the fifth comes during a drag
    // and opens none. That makes four menus but three events.
    Platform::ScriptMenuChoice(2);  // "Qwerty Assign"
    page.HandleMouse(0.15, 0.2, true, false, false, true);
    Platform::ScriptMenuChoice(2);  // the same item again still counts
    page.HandleMouse(0.15, 0.2, true, false, false, true);
    Platform::ScriptMenuChoice(0);  // "Edit"
    page.HandleMouse(0.15, 0.2, true, false, false, true);
    page.HandleMouse(0.15, 0.2, true, false, false, true);  // closed without a choice
    page.HandleMouse(0.15, 0.2, true, true, false, true);   // right button while dragging
    EXPECT_EQ(TakeQueued(window, page), (std::vector<View::Event>(3, {260, 100, "", -1})));
    EXPECT_EQ(Platform::TakeShownMenus().size(), 4u);
    const auto& shows = window.editPanelShows;
    // Comparing the tail of the list also proves that the last two clicks showed no panel, since
    // another entry would push these three forward. Menu item 2 arrives at the panel as 1, item 0
    // as 0.
    EXPECT_EQ(std::vector(shows.end() - 3, shows.end()),
              (std::vector<std::pair<bool, int>>{{true, 1}, {true, 1}, {true, 0}}));

    // The handlers are called directly, without going through the page's key handling. Clearing
    // has its own event, 261, while Enter posts the same 260 as a click.
    a->OnClear();
    b->OnEnter();
    EXPECT_EQ(TakeQueued(window, page), (std::vector<View::Event>{{261, 100, "", -1}, {260, 101, "", -1}}));

    // The first number of the dragged data is its kind and the second an ID. A control takes kind
    // 1 from another control only, so the first two drops queue nothing.
    b->ReceiveData({1, 101});  // dropped on itself
    b->ReceiveData({2, 100});  // a browser cell
    b->ReceiveData(a->CreateData());
    // The event 263 names the source, 100, first and the target, 101, last. It must come before
    // the 260 that selects the target, and the comparison holds that order.
    EXPECT_EQ(TakeQueued(window, page), (std::vector<View::Event>{{263, 100, "", 101}, {260, 101, "", -1}}));
}

TEST(EditControlInput, ARenameReachesOnlyTheControlItNames)
{
    FakeRow row(100);
    RecordingWindow window;
    SliderControl a(&window, &row, 0, 0.1, 0.1, 0.1, 0.3);
    SliderControl b(&window, &row, 1, 0.5, 0.1, 0.1, 0.3);
    // Drops the two bind entries of the constructors, so the exact comparison at the end sees the
    // rename alone.
    row.calls.clear();
    EXPECT_FALSE(a.ServerThreadEvent({264, 0, "Cutoff", 101}));
    // The last number of the event is the data ID being renamed. Both controls get the event, but
    // only the one with ID 101 reports it handled, and it tells the row its position, 1, not the
    // ID.
    EXPECT_TRUE(b.ServerThreadEvent({264, 0, "Cutoff", 101}));
    EXPECT_EQ(row.calls, (std::vector<std::string>{"notify 1"}));
}

TEST(EditControlInput, AWidgetUnbindsFromItsRowWhenItOrTheRowGoes)
{
    FakeRow row;
    RecordingWindow window;
    {
        // The inner block ends the control's life while the row still exists, so the destructor's
        // call can be observed.
        SliderControl control(&window, &row, 0, 0.1, 0.1, 0.1, 0.3);
    }
    EXPECT_EQ(row.calls.back(), "clear");
    row.calls.clear();
    {
        SliderControl control(&window, &row, 0, 0.1, 0.1, 0.1, 0.3);
        // After Detach the control must forget the row, since the row may be destroyed first. The
        // destructor that runs at the end of this block would otherwise call into a dead object.
        control.Detach();
        EXPECT_EQ(row.calls.back(), "clear") << "the row going with its map hears of it first";
        row.calls.clear();
    }
    EXPECT_TRUE(row.calls.empty()) << "and is not reached again";
}

// Skinned controls ----------------------------------------------------------------------------

namespace {

template <class T, class... Files>
std::unique_ptr<Stated<T>> Skinned(ViewWindow* window, Files... files)
{
    // The row is null and the rectangle fixed. The file names are passed on in the order of the
    // constructor's picture parameters, whose number differs between the classes.
    return std::make_unique<Stated<T>>(window, nullptr, 0, 0.1, 0.1, 0.1, 0.1, files...);
}

} // namespace

TEST(SkinnedControls, AKnobShowsItsPicturesByState)
{
    RecordingWindow window;
    auto knob = Skinned<EncoderControlPNG>(&window, "b.png", "s.png", "k.png", "v.png", "vs.png", "n.png");
    Canvas canvas(100, 100);
    // The order of the flags is body, selected, keystroke, value, value selected. Drawing is what
    // settles which pictures are visible, so each change of state below is rendered before this is
    // called.
    const auto visible = [&] {
        return std::vector<bool>{knob->BaseImage()->IsVisible(),     knob->SelectedImage()->IsVisible(),
                                 knob->KeystrokeImage()->IsVisible(), knob->ValueImage()->IsVisible(),
                                 knob->ValueSelectedImage()->IsVisible()};
    };
    canvas.Render(*knob);
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false, false, false})) << "unassigned: the body only";
    EXPECT_FLOAT_EQ(knob->BaseImage()->GetAlpha(), 0.65f);
    EditControl::State s = Assigned(0.3f);
    s.inverted = true;
    s.centreBased = true;
    knob->ApplyState(s);
    knob->NotifyControl(false, false);
    knob->ApplyState(s);  // the row has no control: keep the state the test set
    canvas.Render(*knob);
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_FLOAT_EQ(knob->BaseImage()->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(knob->ValueImage()->GetValue(), 0.3f) << "1 - the parameter's value (0.7)";
    // The inverted ring gets the parameter's complement and is flipped, so it grows from the
    // opposite end; mirroring half of it serves the centre-based display.
    EXPECT_TRUE(knob->ValueImage()->GetFlipHorizontal());
    EXPECT_TRUE(knob->ValueImage()->GetMirrorHalf());
    // Selection lays its picture over the body, which stays visible, but replaces the value ring
    // by the selected one.
    knob->SetEmphasis(true);
    canvas.Render(*knob);
    EXPECT_EQ(visible(), (std::vector<bool>{true, true, false, false, true}));
    // The emphasis is still on here, so this state has a selection and a keystroke at once. The
    // value rings go because the control is no longer assigned.
    s.hasKeystroke = true;
    s.assigned = false;
    knob->ApplyState(s);
    canvas.Render(*knob);
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, true, false, false})) << "the keystroke wins";
    const Colour gold = knob->GetValueText()->GetTextColour();
    EXPECT_DOUBLE_EQ(gold.g, GOLD.g);
}

TEST(SkinnedControls, AFaderUsesTheInvertedStripsAndAnUnassignedOneItsFirstPicture)
{
    RecordingWindow window;
    auto fader = Skinned<SliderControlPNG>(&window, "f.png", "v.png", "vs.png", "vi.png", "vsi.png", "n.png");
    Canvas canvas(100, 100);
    canvas.Render(*fader);
    EXPECT_TRUE(fader->ValueImage()->IsVisible());
    // Without an assignment the fader still draws its plain strip, at a fixed value of 1.0 and
    // dimmed, where the knob hides its value picture altogether.
    EXPECT_FLOAT_EQ(fader->ValueImage()->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(fader->ValueImage()->GetAlpha(), 0.65f);
    EditControl::State s = Assigned(0.2f);
    s.inverted = true;
    fader->ApplyState(s);
    canvas.Render(*fader);
    EXPECT_TRUE(fader->ValueInvertedImage()->IsVisible());
    EXPECT_FALSE(fader->ValueImage()->IsVisible());
    // A stored 0.2 inverted is handed to the inverted strip as 1 - 0.2 = 0.8.
    EXPECT_FLOAT_EQ(fader->ValueInvertedImage()->GetValue(), 0.8f) << "follows the stored value";
    fader->SetEmphasis(true);
    canvas.Render(*fader);
    EXPECT_TRUE(fader->ValueSelectedInvertedImage()->IsVisible());
    EXPECT_FALSE(fader->ValueInvertedImage()->IsVisible());
    // The height is 1.15w, not the 0.1 given to the constructor.
    EXPECT_FLOAT_EQ(fader->GetH(), 0.115f);
}

TEST(SkinnedControls, AFreshButtonShowsBothPicturesUntilDrawnAndTheFocusOnlyWithTheFocus)
{
    RecordingWindow window;
    // The button needs a real page as its parent here, because the focus is given and taken
    // through the page's SelectChild.
    View::View page(&window, -1, 0, 0, 1, 1);
    auto* button = page.AddChild(
        std::make_unique<ButtonControlPNG>(&window, nullptr, 0, 0.1, 0.1, 0.1, 0.1, "n.png", "s.png", "k.png", "ks.png", "f.png"));
    EXPECT_TRUE(button->NormalImage()->IsVisible());
    EXPECT_TRUE(button->SelectedImage()->IsVisible());
    EXPECT_FALSE(button->FocusImage()->IsVisible());
    Canvas canvas(100, 100);
    canvas.Render(page);
    EXPECT_FALSE(button->SelectedImage()->IsVisible());
    page.SelectChild(button);
    canvas.Render(page);
    EXPECT_TRUE(button->FocusImage()->IsVisible());
    page.SelectChild(nullptr);
    // No drawing comes between losing the focus and this check, so the picture has to be hidden by
    // the change of selection itself.
    EXPECT_FALSE(button->FocusImage()->IsVisible());
}

namespace {

// A picture the build draws into the staged resources.
std::string Drawn(const char* name)
{
    // The root is a macro set by the build, so the pictures have to be staged there before the
    // tests that use them can pass.
    return std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/" + name;
}

// Whether a pixel shows the green of a lit value ring, fader bar or button.
bool Lit(const Canvas& canvas, double x, double y)
{
    // Red sits in bits 16 to 23 and green in bits 8 to 15. Green has to exceed both 144 and red by
    // more than 64, so greys and white never count as lit: green 200 with red 100 does, with red
    // 150 it does not.
    const std::uint32_t p = canvas.At(x, y);
    const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff;
    return g > 0x90 && g > r + 0x40;
}

// A skinned control of the real pictures the build draws, in the state the test sets.
template <class T>
void ShowWithValue(T& control, Canvas& canvas, float value, bool inverted = false)
{
    // The value is the stored one, so a caller wanting an inverted parameter of 0.25 passes 0.75.
    EditControl::State s = Assigned(value);
    s.inverted = inverted;
    control.ApplyState(s);
    control.NotifyControl(false, false);
    control.ApplyState(s);  // the row has no control: keep the state the test set
    canvas.Render(control);
}

} // namespace

TEST(SkinnedControls, TheDrawnPicturesShowTheValueTheRightWayRound)
{
    RecordingWindow window;
    // At 480 pixels the knob is drawn at exactly twice its picture's size and the fader at its own
    // size, which keeps the sampled lines sharp.
    Canvas canvas(480, 480);
    // The knob's ring (48 pixels drawn 0.2 wide at (0.1, 0.1)) runs clockwise from the
    // lower left to the lower right; sampled along the middle of its line.
    auto knob = std::make_unique<Stated<EncoderControlPNG>>(
        &window, nullptr, 0, 0.1, 0.1, 0.2, 0.2, Drawn("kestrum_knob.png"), Drawn("kestrum_knob_selected.png"),
        Drawn("kestrum_knob_keystroke.png"), Drawn("kestrum_knob_value.png"), Drawn("kestrum_knob_value_selected.png"),
        Drawn("kestrum_knob_nav.png"));
    const auto ring = [&](double angle) {
        // The middle of the ring's line is 21 picture pixels from the centre, which is 0.0875 on
        // the canvas.
        const double r = 0.2 * 21 / 48;
        return Lit(canvas, 0.2 + r * std::cos(angle), 0.2 + r * std::sin(angle));
    };
    struct KnobCase {
        float stored;
        bool inverted;
        bool lowerLeft, left, top, right, lowerRight;
        const char* behaviour;
    } knobCases[] = {
        {0.0f, false, false, false, false, false, false, "0: an empty ring"},
        {1.0f, false, true, true, true, true, true, "1.0: a full ring"},
        {0.5f, false, true, true, false, false, false, "0.5: lit up to the top"},
        {0.75f, true, false, false, false, true, true, "inverted at 0.25: lit from the lower right"},
    };
    for (const KnobCase& c : knobCases) {
        ShowWithValue(*knob, canvas, c.stored, c.inverted);
        EXPECT_EQ(ring(0.8 * M_PI), c.lowerLeft) << c.behaviour;
        EXPECT_EQ(ring(M_PI), c.left) << c.behaviour;
        // This point lies slightly clockwise of the exact top at 1.5 pi, so a ring filled to 0.5
        // leaves it dark and the result does not hang on the very edge of the arc.
        EXPECT_EQ(ring(1.6 * M_PI), c.top) << c.behaviour;
        EXPECT_EQ(ring(0), c.right) << c.behaviour;
        EXPECT_EQ(ring(0.2 * M_PI), c.lowerRight) << c.behaviour;
    }

    // The fader (24 x 96 pixels drawn 0.05 wide at (0.1, 0.1)): its bar rises from the
    // bottom, for the inverted strips to the stored (physical) position too.
    auto fader = std::make_unique<Stated<SliderControlPNG>>(
        &window, nullptr, 0, 0.1, 0.1, 0.05, 0.2, Drawn("kestrum_fader.png"), Drawn("kestrum_fader_value.png"),
        Drawn("kestrum_fader_value_selected.png"), Drawn("kestrum_fader_value_inv.png"),
        Drawn("kestrum_fader_value_selected_inv.png"), Drawn("kestrum_fader_nav.png"));
    // The fader is 0.2 high, from y 0.1 to 0.3, and is sampled near its top at 0.13 and near its
    // bottom at 0.28. A stored 0.3 lights about the lowest 0.06, so only the low point is lit,
    // whether inverted or not.
    struct FaderCase {
        float stored;
        bool inverted;
        bool high, low;
    } faderCases[] = {{0.0f, false, false, false}, {1.0f, false, true, true}, {0.3f, false, false, true},
                      {0.3f, true, false, true},   {1.0f, true, true, true}};
    for (const FaderCase& c : faderCases) {
        ShowWithValue(*fader, canvas, c.stored, c.inverted);
        EXPECT_EQ(Lit(canvas, 0.125, 0.13), c.high) << c.stored << (c.inverted ? " inverted" : "");
        EXPECT_EQ(Lit(canvas, 0.125, 0.28), c.low) << c.stored << (c.inverted ? " inverted" : "");
    }

    // The button (40 x 24 pixels drawn 0.1 wide at (0.1, 0.1)) is lit when on.
    auto button = Skinned<ButtonControlPNG>(&window, Drawn("kestrum_button.png"), Drawn("kestrum_button_selected.png"),
                                            Drawn("kestrum_button_keystroke.png"),
                                            Drawn("kestrum_button_selected_keystroke.png"), Drawn("kestrum_button_nav.png"));
    // ShowWithValue leaves the lit flag alone, so the picture is chosen by the value here. The
    // point is the centre of the 0.1 by 0.06 button.
    for (const float value : {0.0f, 1.0f}) {
        ShowWithValue(*button, canvas, value);
        EXPECT_EQ(Lit(canvas, 0.15, 0.13), value == 1.0f) << value;
    }
}

// What the edit panel's value fields take for a control with range -10 to 50, limits 0 to
// 40 and step 2: the reading is the value applied, or the reason for refusing it.
TEST(EditFieldRange, EachFieldTakesWhatItsRangeAllowsAndSaysWhyNotOtherwise)
{
    EditControl::State s;
    s.min = -10;
    s.max = 50;
    s.low = 0;
    s.high = 40;
    s.step = 2;
    // An empty number means the text was refused and problem says why; an accepted text has an
    // empty problem. Min and Max are bounded by the 32-bit integers, From and To by the range -10
    // to 50, and Step by the distance between the limits, 40, in either direction. Spaces around a
    // number are accepted, but trailing letters refuse the whole text.
    struct Case {
        int field;
        std::string text;
        std::optional<float> number;
        std::string problem;
    } cases[] = {
        {View::EDIT_MIN, "-2147483648", -2147483648.f, ""},
        {View::EDIT_MIN, "3.7", 3.7f, ""},  // the range keeps its whole part
        {View::EDIT_MAX, "1e20", std::nullopt, "Max must lie between -2147483648 and 2147483647"},
        {View::EDIT_LOW, " -10 ", -10.f, ""},
        {View::EDIT_LOW, "-10.5", std::nullopt, "From must lie between -10 and 50"},
        {View::EDIT_HIGH, "50", 50.f, ""},
        {View::EDIT_HIGH, "12abc", std::nullopt, "To must be a number"},
        {View::EDIT_HIGH, "nan", std::nullopt, "To must be a number"},
        {View::EDIT_STEP, "-40", -40.f, ""},  // turns the control round
        {View::EDIT_STEP, "0", 0.f, ""},      // no step
        {View::EDIT_STEP, "1e20", std::nullopt, "Step must lie between -40 and 40"},
        {View::EDIT_STEP, "", std::nullopt, "Step must be a number"},
        {View::EDIT_POINTS, "0", 0.f, ""},
        {View::EDIT_POINTS, "2", 2.f, ""},
        {View::EDIT_POINTS, "-5", std::nullopt, "Points must be 0 or a whole number from 2 up"},
        {View::EDIT_POINTS, "1", std::nullopt, "Points must be 0 or a whole number from 2 up"},
        {View::EDIT_POINTS, "2.5", std::nullopt, "Points must be 0 or a whole number from 2 up"},
        {View::EDIT_POINTS, "1e20", std::nullopt, "Points must be 0 or a whole number from 2 up"},
    };
    for (const Case& c : cases) {
        // The state is only the source of the bounds and is the same for all the cases, none of
        // which applies its reading to it. Both halves are compared, so a refusal that still hands
        // out a number fails.
        const EditFieldReading reading = ReadEditField(c.field, c.text, s);
        EXPECT_EQ(reading.number, c.number) << c.field << " " << c.text;
        EXPECT_EQ(reading.problem, c.problem) << c.field << " " << c.text;
    }
}
