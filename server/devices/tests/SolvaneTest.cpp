// The Solvane's driver: its table with the encoder filter and the dial's half speed,
// the LED ring curve, the mixer layout, the mapping page, home screen and browser on
// in-memory ports (the unit on USB: UsbUnitsTest.cpp).
#include "server/devices/tests/EncoderStepFilterTest.h"
#include "server/devices/tests/ModelTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/UsbModelClasses.h"
#include "server/devices/solvane/Solvane.h"
#include "server/devices/solvane/SolvaneBrowserInterface.h"
#include "server/devices/solvane/SolvaneInterface.h"
#include "server/interfaces/ControlRow.h"
#include "server/maps/Control.h"
#include "server/maps/Mapping.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelTest;

namespace {

// Ties the shared rig to SolvaneClass. Solvane() hands the device back as its own type, which the
// ring curve test needs to call EncoderLEDValue.
struct SolvaneRig : Rig {
    SolvaneRig() : Rig(Rig::Of<SolvaneClass>) {}
    SolvaneQuorvelDevice& Solvane() const { return As<SolvaneQuorvelDevice>(); }
};

// Neither the mapping nor the cast is checked, so the device must already hold a mapping for this
// client. The tests here construct the client before the rig.
SolvaneInterface& InterfaceOf(const Rig& rig, const Client& client)
{
    return static_cast<SolvaneInterface&>(*rig.device->GetMapping(client.get())->GetInterface());
}

} // namespace

// Table --------------------------------------------------------------------------------

TEST(SolvaneTable, TranslatesIncomingMessages)
{
    Acceleration keep;
    // With acceleration at 0 a message counts for its plain step, so the expected numbers can be
    // read off the bytes: 0x7E is 126, and 126 - 128 = -2.
    App().SetAccel(0);
    const SolvaneControlTable table;
    // The expected text starts with the control's code in hexadecimal. Encoders are 0 to 7 (0x42 -
    // 0x40 = 2), buttons 8 to F (0x77 - 0x70 = 7, and 8 + 7 = F), and the crossfader is 10, which
    // is 16. A touch carries its control's own code: 0x65 - 0x60 = 5. An unknown controller gives
    // -1, printed as FFFFFFFF, with its value scaled: 64 / 127 = 0.5039.
    ExpectIncoming(table, {
                              {{0xB0, 0x42, 0x01}, "2 1 k1", "encoder 3 turns by a step"},
                              {{0xB0, 0x47, 0x7E}, "7 -2 k1", "encoder 8: 126 is two steps back"},
                              {{0xB0, 0x53, 0x7F}, "10 127 k0", "the crossfader's touch"},
                              {{0xB0, 0x65, 0x00}, "5 0 k0", "encoder 6 let go"},
                              {{0xB0, 0x70, 0x7F}, "8 1 k2", "button 1"},
                              {{0xB0, 0x77, 0x00}, "F 0 k2", "button 8 released"},
                              {{0xB0, 0x78, 0x7F}, "100E 127 k1", "learn"},
                              {{0xB0, 0x79, 0x7F}, "1010 127 k1", "view"},
                              {{0xB0, 0x7A, 0x7F}, "100A 127 k1", "page up"},
                              {{0xB0, 0x7B, 0x7F}, "100B 127 k1", "page down"},
                              {{0xB0, 0x7C, 0x7F}, "1011 127 k1", "group User"},
                              {{0xB0, 0x7D, 0x7F}, "1012 127 k1", "group FX"},
                              {{0xB0, 0x7E, 0x7F}, "1013 127 k1", "group Inst."},
                              {{0xB0, 0x7F, 0x7F}, "1014 127 k1", "group Mixer"},
                              {{0x90, 0x52, 0x01}, "101B 1 k1", "the status is not looked at"},
                              {{0xB0, 0x20, 0x40}, "FFFFFFFF 0.5039 k2", "anything else has no code"},
                          });
    // The unit's input makes the crossfader's 0 to 255 of its two parts: no MIDI bytes.
    EXPECT_EQ(Describe(table.Translate(MIDI::Event{0xB0, 0x48, 0xFF, 7})), "10 1 k1") << "the crossfader's 255 is 1";
}

// The table is declared const and yet remembers the dial's touch between calls, so these lines
// form one sequence and can't be reordered. While the dial is touched every second message is
// reported as 0: three steps of 1 come out as 0, 1, 0.
TEST(SolvaneTable, TheDialRunsAtHalfSpeedOnlyWhileTouched)
{
    Acceleration keep;
    App().SetAccel(0);
    const SolvaneControlTable table;
    std::uint64_t ms = 1000;
    // Moves the time on by 100 ms before the message and hands it over in nanoseconds, so the
    // first call is stamped 1100 ms, or 1,100,000,000.
    const auto in = [&](int d1, int v) {
        ms += 100;
        return Describe(table.Translate(MIDI::Event{0xB0, d1, v, ms * 1000000}));
    };
    EXPECT_EQ(in(0x4A, 0x01), "101A 1 k1") << "untouched: every message moves";
    EXPECT_EQ(in(0x4A, 0x7F), "101A -1 k1");
    EXPECT_EQ(in(0x51, 0x7F), "1019 127 k1") << "touched";
    EXPECT_EQ(in(0x4A, 0x01), "101A 0 k1") << "the first message after the touch stays";
    EXPECT_EQ(in(0x4A, 0x01), "101A 1 k1");
    EXPECT_EQ(in(0x4A, 0x01), "101A 0 k1");
    EXPECT_EQ(in(0x51, 0x00), "1019 0 k1") << "the dial's own release";
    EXPECT_EQ(in(0x4A, 0x01), "101A 1 k1") << "ends half speed";
    // The second full step in a row is the proof. After the 0 before the release, half speed would
    // have let the next message through as well, but not the one after it.
    EXPECT_EQ(in(0x4A, 0x01), "101A 1 k1");
    // A new touch starts the count afresh, so the message after it is held back again.
    in(0x51, 0x7F);
    EXPECT_EQ(in(0x4A, 0x01), "101A 0 k1");
    EXPECT_EQ(in(0x52, 0x00), "101B 0 k1") << "the scroll-wheel mode button let go";
    EXPECT_EQ(in(0x4A, 0x01), "101A 1 k1") << "ends it too";
    // Again two full steps in a row are needed to tell the end of half speed from its ordinary
    // alternation.
    EXPECT_EQ(in(0x4A, 0x01), "101A 1 k1");
}

TEST(SolvaneTable, EncodersGoThroughTheSharedFilter)
{
    Acceleration keep;
    const SolvaneControlTable table;
    // The shared check drives the table through these two callbacks: one feeds it a slot, a step
    // and a time, the other changes the acceleration while the check runs. That is why no
    // acceleration is set before it.
    UsbModelTest::ExpectEncoderFilter(
        [&](int slot, int step, std::uint64_t ts) { return table.HandleEncoder(slot, step, ts); },
        [](int a) { App().SetAccel(a); });
    // The check above may leave another acceleration behind, so this part sets its own. The two
    // messages are 10 ms apart (90.00 s and 90.01 s): the first counts 1, the second, equal in its
    // bytes, counts 3.
    App().SetAccel(2);
    EXPECT_EQ(Describe(table.Translate(MIDI::Event{0xB0, 0x40, 0x01, 90000000000})), "0 1 k1");
    EXPECT_EQ(Describe(table.Translate(MIDI::Event{0xB0, 0x40, 0x01, 90010000000})), "0 3 k1")
        << "encoder 1 is slot 1, accelerated";
}

TEST(SolvaneTable, TranslatesOutgoingEvents)
{
    const SolvaneControlTable table;
    // A row holds the event's code, its value and the bytes expected. Encoder 1's 67 is 0x43 on
    // controller 0x40. A ring mode of 144 leaves as 144 - 128 = 16 (0x10) on 0x48 + 2 = 0x4A,
    // apart from the ring's own value on 0x42. Button LEDs know only 0 and 127, so page 3 gives
    // 7F, while the scroll-wheel LED gets a plain 1.
    ExpectOutgoing(table, {
                              {0, 67.0f, "B0 40 43", "encoder 1's ring"},
                              {2, 144.0f, "B0 4A 10", "a ring mode setting goes to its own controller"},
                              {7, 127.0f, "B0 47 7F", "encoder 8's ring full"},
                              {8, 1.0f, "B0 70 7F", "a lit button is 127"},
                              {8, 0.5f, "B0 70 00", "the value is truncated first"},
                              {QUORVEL_PAGE_UP, 3.0f, "B0 7A 7F", "page up lit on page 3"},
                              {QUORVEL_PAGE_DOWN, 0.0f, "B0 7B 00", "page down dark"},
                              {QUORVEL_LEARN, 1.0f, "B0 78 7F", "learn"},
                              {QUORVEL_VIEW, 1.0f, "B0 79 7F", "view"},
                              {QUORVEL_GROUP_MIXER, 1.0f, "B0 7F 7F", "group Mixer"},
                              {QUORVEL_DIAL, 127.0f, "B0 50 7F", "the dial's opening message"},
                              {QUORVEL_SCROLL_WHEEL, 1.0f, "B0 52 01", "the scroll-wheel mode LED"},
                              {QUORVEL_CLOSING, 0.0f, "B0 00 00", "closing"},
                          });
    // A data1 of -1 marks an event that has no controller on this unit. The device test below
    // checks that such an event goes no further.
    EXPECT_EQ(table.Translate(QuorvelEvent{QUORVEL_STOP, 1.0f, 2, 0}).data1, -1) << "no controller: refused";
}

// Device -------------------------------------------------------------------------------

TEST(SolvaneDevice, TheRingCurve)
{
    SolvaneRig rig;
    // A value of 0 still gives 12, so it can be told from the 0 that a negative value gives. The
    // values between lie 11 apart (12, 23, 34, then 67 and 111), and 127 is kept for 1 and above.
    // NAN needs an answer of its own, since comparisons with it are false and its conversion to an
    // integer is undefined.
    const struct {
        float value;
        int ring;
    } cases[] = {{0.5f, 67}, {0.999f, 111}, {0.0f, 12}, {0.05f, 23}, {0.12f, 34},
                 {-0.1f, 0}, {1.0f, 127}, {1.5f, 127}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(rig.Solvane().EncoderLEDValue(c.value), c.ring) << c.value;
}

TEST(SolvaneDevice, AnEventWithoutAControllerSendsNothing)
{
    SolvaneRig rig;
    // Takes away what opening the device wrote, so that the next call returns only what the event
    // caused.
    rig.Written();
    // Controller 0 belongs to the closing message, B0 00 00, so an event without a controller must
    // not fall back to it.
    rig.device->WriteOutputEvent({QUORVEL_STOP, 1.0f, QuorvelEvent::ABSOLUTE, 0});
    EXPECT_TRUE(rig.Written().empty()) << "not sent as controller 0";
}

TEST(SolvaneDevice, AMixerGetsItsGroupsReorderedAndOtherClientsTheBaseLayout)
{
    // Builds a client of the given type with 96 parameters and returns their indexes in the order
    // of the mapping's controls. The type is set before the client is constructed, and the client
    // before the rig, so the device meets it complete.
    const auto layout = [](const std::string& typeName) {
        Client::Setup setup = Parameters(96);
        setup.typeName = typeName;
        Client client(setup);
        for (int p = 0; p < 96; ++p)
            client.Describe(p, "Level", 0, 100, 1, 1);
        SolvaneRig rig;
        const Mapping& map = *rig.device->GetMapping(client.get());
        std::vector<int> params;
        // A control without a parameter has a negative index and is left out, so the result lists
        // parameters only.
        for (int i = 0; i < map.GetNumControls(); ++i)
            if (map.GetControl(i).GetParamIndex() >= 0)
                params.push_back(map.GetControl(i).GetParamIndex());
        return params;
    };
    // A block is 48 parameters, six groups of eight, and in it the groups of each half run
    // backwards: 16 to 23, 8 to 15, 0 to 7, then 40 to 47, 32 to 39, 24 to 31. The second block
    // repeats this 48 higher.
    std::vector<int> expected;
    for (int block = 0; block < 2; ++block)
        for (int group : {2, 1, 0, 5, 4, 3})
            for (int k = 0; k < 8; ++k)
                expected.push_back(block * 48 + group * 8 + k);
    EXPECT_EQ(layout("Logic Mixer"), expected);
    const std::vector<int> base = layout("VST");
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.front(), 0) << "the base layout keeps the client's order";
    // Position 50 is the third of block 1, whose first group is 2: 48 + 16 + 2 = 66. Position 95
    // is the last of its last group, 3: 48 + 24 + 7 = 79.
    EXPECT_EQ(SolvaneQuorvelDevice::MixerParameter(50), 66);
    EXPECT_EQ(SolvaneQuorvelDevice::MixerParameter(95), 79);
}

// Interfaces ---------------------------------------------------------------------------

TEST(SolvaneMapping, RowsPageLEDsAndTheCrossfaderLearnsByTouch)
{
    Client client(Parameters(40));
    SolvaneRig rig;
    rig.device->Quorvel(client.get(), true);
    rig.Tick();
    SolvaneInterface& ui = InterfaceOf(rig, client);
    // A page is 8 encoders, 8 buttons and the crossfader. The 40 parameters fill two pages of 17
    // and leave 6 for a third.
    EXPECT_EQ(ui.GetPageSize(), 17);
    EXPECT_EQ(ui.GetNumRows(), 3);
    EXPECT_EQ(ui.GetNumPages(), 3);
    // Empties the record first, so the page LEDs found below must come from the refresh.
    rig.Written();
    rig.device->RefreshCurrentUI();
    rig.Tick();
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 7A 00")) << "page up dark on the first page";
    EXPECT_TRUE(Has(written, "B0 7B 7F")) << "page down: more pages follow";
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(static_cast<ControlRow*>(ui.GetRow(row))->AreLEDsActive()) << row;
    // Row 2 is the crossfader and row 0 the encoders. The casts are unchecked, so both have to be
    // PotRows.
    EXPECT_TRUE(static_cast<PotRow*>(ui.GetRow(2))->LearnsByTouch());
    EXPECT_FALSE(static_cast<PotRow*>(ui.GetRow(0))->LearnsByTouch());
}

TEST(SolvaneMapping, TheOnScreenLayoutIsAnArchOfEncodersOverButtonsAndTheCrossfader)
{
    Client client(Parameters(8));
    SolvaneRig rig;
    ControlsRootView view;
    InterfaceOf(rig, client).BuildLayout(view);
    const auto& placed = view.GetControls();
    // The layout has 17 places although the client has only 8 parameters. Places 0 to 7 are the
    // encoders, 8 to 15 the buttons and 16 the crossfader; the assertion guards the indexes used
    // below.
    ASSERT_EQ(placed.size(), 17u);
    EXPECT_EQ(placed[0].type, CONTROL_ENCODER);
    EXPECT_DOUBLE_EQ(placed[2].y, 0.1) << "the arch";
    EXPECT_DOUBLE_EQ(placed[4].x, 0.5948);
    EXPECT_EQ(placed[8].type, CONTROL_BUTTON);
    EXPECT_DOUBLE_EQ(placed[15].x, 0.8822);
    EXPECT_DOUBLE_EQ(placed[15].y, 0.41);
    EXPECT_EQ(placed[16].type, CONTROL_CROSSFADER);
    EXPECT_DOUBLE_EQ(placed[16].x, 0.4511);
    EXPECT_DOUBLE_EQ(placed[16].y, 0.28);
    for (const auto& p : placed) {
        // One size serves the three kinds of control, with a height of 1.25 times the width:
        // 0.0958 * 1.25 = 0.11975.
        EXPECT_DOUBLE_EQ(p.w, 0.0958);
        EXPECT_DOUBLE_EQ(p.h, 0.11975);
    }
}

TEST(SolvaneHome, DarkensRingsAndButtons)
{
    SolvaneRig rig;
    // Start-up output is dropped here, so the zeros have to be sent again by the activation.
    rig.Written();
    rig.device->GetCurrentUI()->Activate();
    rig.Tick();
    const Lines written = rig.Written();
    for (int i = 0; i < 8; ++i) {
        // The casts are required because a braced list of bytes doesn't accept an int that could
        // be narrowed.
        EXPECT_TRUE(Has(written, Hex({0xB0, std::uint8_t(0x40 + i), 0x00}))) << "ring " << i;
        EXPECT_TRUE(Has(written, Hex({0xB0, std::uint8_t(0x70 + i), 0x00}))) << "button " << i;
    }
}

TEST(SolvaneBrowser, EncodersSelectOnAnyEventButtonsOnAPress)
{
    const Bytes fxGroup{0xB0, 0x7D, 0x7F};
    // The clients sit in cells 5 and 12, and the FX group button opens the browser. Encoder events
    // lead to cells 0 to 7 (0x65 - 0x60 = 5, 0x45 - 0x40 = 5), touch releases included. Buttons
    // lead to cells 8 to 15 (8 + 0x74 - 0x70 = 12), but a value of 0 leaves the browser open.
    ExpectBrowserSelection(Rig::Of<SolvaneClass>, 5, 12, fxGroup,
                           {
                               {{0xB0, 0x65, 0x00}, Focus::First, "encoder 6 let go selects cell 5"},
                               {{0xB0, 0x45, 0x01}, Focus::First, "encoder 6 turned"},
                               {{0xB0, 0x74, 0x7F}, Focus::Second, "button 5 pressed is cell 12"},
                               {{0xB0, 0x74, 0x00}, Focus::Browser, "but not released"},
                           });
    SolvaneRig rig;
    SolvaneBrowserInterface browser(*rig.device, Server());
    BrowserView view;
    browser.BuildLayout(view);
    const auto& cells = view.GetCells();
    // The cells follow the encoders and buttons of the mapping page one for one, with the same
    // heights on screen, 0.1 for cell 2 and 0.41 for the lower line. The crossfader has no cell,
    // hence 16 and not 17.
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_DOUBLE_EQ(cells[2].x, 0.2116);
    EXPECT_DOUBLE_EQ(cells[2].y, 0.1) << "where encoder 3 stands";
    EXPECT_DOUBLE_EQ(cells[12].y, 0.41);
    EXPECT_DOUBLE_EQ(cells[12].w, 0.0958);
}
