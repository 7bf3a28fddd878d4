// The Heliotrax's driver: its table (encoders through the shared filter, octave buttons
// and reports, keyboard settings, synth-only buttons), its messages, display and
// synth-only message, the mapping page, home screen and browser on in-memory ports (the
// synth on USB: UsbUnitsTest.cpp).
#include "server/devices/tests/EncoderStepFilterTest.h"
#include "server/devices/tests/ModelTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/UsbModelClasses.h"
#include "server/devices/heliotrax/Heliotrax.h"
#include "server/devices/heliotrax/HeliotraxBrowserInterface.h"
#include "server/devices/heliotrax/HeliotraxInterface.h"
#include "server/maps/Mapping.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"

#include <gtest/gtest.h>

using namespace ModelTest;

namespace {

// Gives the tests typed access to the Heliotrax device behind the general rig. The tests inject
// bytes as if the synth had sent them, tick or run the rig, then compare what was written or what
// the display holds.
struct SynthRig : Rig {
    SynthRig() : Rig(Rig::Of<HeliotraxClass>) {}
    HeliotraxQuorvelDevice& Synth() const { return As<HeliotraxQuorvelDevice>(); }
    // The display row, trailing spaces cut.
    std::string Row(int row) const
    {
        // An all-blank row makes find_last_not_of return npos. Adding 1 wraps that to 0, so
        // erase(0) leaves an empty string, which is what lets a test compare a blank row with "".
        std::string text = Synth().GetDisplayText(row);
        return text.erase(text.find_last_not_of(' ') + 1);
    }
};

// Compared for equality with Row(), which cuts trailing spaces, so this text must not end in a
// space.
const std::string kSynthOnly = HeliotraxQuorvelDevice::SYNTH_ONLY_TEXT;

} // namespace

// Table --------------------------------------------------------------------------------

TEST(HeliotraxTable, TranslatesIncomingMessages)
{
    Acceleration keep;
    // With acceleration at 0 the steps come through as sent, so the table below can expect plain
    // counts.
    App().SetAccel(0);
    SynthRig rig;
    const HeliotraxControlTable table(rig.Synth());
    // A result reads as the control code in hex, the value, then the event type after "k". Encoder
    // steps are 7-bit two's complement: 0x7E is 126 - 128 = -2. The wheel is scaled by 127, so
    // 0x40 gives 64 / 127 = 0.5039. A reported channel counts from 1 (3 becomes 2) and transpose
    // is centred on 0x40 (0x34 is 52 - 64 = -12). "1001 1 k2" is the answer for input that maps to
    // nothing, while "1001 0 k2" marks the press of a synth-only button.
    ExpectIncoming(table, {
                              {{0xB0, 0x03, 0x7E}, "3 -2 k1", "encoder 4 two steps back"},
                              {{0xB0, 0x09, 0x02}, "101A 2 k1", "the dial"},
                              {{0xB0, 0x08, 0x01}, "8 1 k1", "encoder 9"},
                              {{0xB1, 0x03, 0x7F}, "3 127 k0", "encoder 4 touched"},
                              {{0xB1, 0x09, 0x7F}, "101B 127 k0", "the dial touched"},
                              {{0xB0, 0x0A, 0x40}, "1001 1 k2", "no encoder 10"},
                              {{0xB0, 0x0C, 0x40}, "1001 1 k2", "nor 12"},
                              {{0xB2, 0x00, 0x7F}, "100E 127 k1", "learn"},
                              {{0xB2, 0x01, 0x7F}, "1010 127 k1", "view"},
                              {{0xB2, 0x02, 0x7F}, "1011 127 k1", "group User"},
                              {{0xB2, 0x05, 0x7F}, "1014 127 k1", "group Mixer"},
                              {{0xB2, 0x11, 0x7F}, "100A 127 k1", "page up"},
                              {{0xB2, 0x12, 0x7F}, "100B 127 k1", "page down"},
                              {{0xB2, 0x23, 0x7F}, "100D 127 k1", "preset up"},
                              {{0xB2, 0x24, 0x7F}, "100C 127 k1", "preset down"},
                              {{0xB2, 0x27, 0x7F}, "1019 127 k2", "controller 39"},
                              {{0xB2, 0x0E, 0x7F}, "1001 1 k2", "controller 14"},
                              {{0xB3, 0x01, 0x40}, "9 0.5039 k2", "the modulation wheel"},
                              {{0xB3, 0x0B, 0x7F}, "A 1 k2", "expression"},
                              {{0xB3, 0x40, 0x7F}, "B 1 k2", "sustain"},
                              {{0xBF, 0x00, 0x03}, "101D 2 k2", "channel 3 reported"},
                              {{0xBF, 0x02, 0x34}, "101F -12 k2", "transpose reported"},
                              {{0xBF, 0x03, 0x01}, "1021 0 k2", "aftertouch on reported"},
                              {{0xB2, 0x20, 0x7F}, "1001 0 k2", "a synth-only button pressed"},
                              {{0xB2, 0x20, 0x00}, "1001 1 k2", "and let go: nothing to say"},
                              {{0x90, 0x3C, 0x40}, "1001 1 k2", "a key"},
                              {{0xE0, 0x00, 0x40}, "1001 1 k2", "pitch bend"},
                              {{0xFE}, "1001 1 k2", "active sensing"},
                          });
    // The incoming timestamp is 77, so a zero here proves it is dropped and not just missing.
    EXPECT_EQ(table.Translate(MIDI::Event{0xBF, 0x00, 0x01, 77}).time, 0u) << "reports carry no time";
}

TEST(HeliotraxTable, EncodersGoThroughTheSharedFilter)
{
    Acceleration keep;
    SynthRig rig;
    const HeliotraxControlTable table(rig.Synth());
    // The shared check calls HandleEncoder directly, so it can choose slot, step and timestamp
    // itself. The second callback lets it change the acceleration between its cases.
    UsbModelTest::ExpectEncoderFilter(
        [&](int slot, int step, std::uint64_t ts) { return table.HandleEncoder(slot, step, ts); },
        [](int a) { App().SetAccel(a); });
    // Both turns below are a single step, 10,000,000 timestamp units apart. The first stays 1, and
    // the second comes out as 3 although it is from the dial, because the filter finds encoder 1's
    // recent turn in the slot they share.
    App().SetAccel(2);
    EXPECT_EQ(Describe(table.Translate(MIDI::Event{0xB0, 0x00, 0x01, 90000000000})), "0 1 k1");
    EXPECT_EQ(Describe(table.Translate(MIDI::Event{0xB0, 0x09, 0x01, 90010000000})), "101A 3 k1")
        << "the dial shares slot 0 with encoder 1";
}

TEST(HeliotraxTable, TranslatesOutgoingEvents)
{
    SynthRig rig;
    const HeliotraxControlTable table(rig.Synth());
    // Encoder LEDs are controllers counted up from 0x2A, so encoder 8 is 0x2A + 7 = 0x31, and they
    // carry the value itself (64 becomes 0x40). Button LEDs carry only 0 or 1, which is why 3.0
    // goes out as 01. The closing event addresses the same controller as learn, 0x00.
    ExpectOutgoing(table, {
                              {0, 64.0f, "B0 2A 40", "encoder 1's LED"},
                              {7, 1.0f, "B0 31 01", "encoder 8's"},
                              {QUORVEL_PAGE_UP, 3.0f, "B0 11 01", "page LEDs are on or off"},
                              {QUORVEL_PAGE_UP, 0.0f, "B0 11 00", "page up dark"},
                              {QUORVEL_PAGE_DOWN, 1.0f, "B0 12 01", "page down"},
                              {QUORVEL_PRESET_DOWN, 1.0f, "B0 23 01", "preset down"},
                              {QUORVEL_PRESET_UP, 1.0f, "B0 24 01", "preset up"},
                              {QUORVEL_LEARN, 1.0f, "B0 00 01", "learn"},
                              {QUORVEL_CLOSING, 0.0f, "B0 00 00", "closing"},
                              {QUORVEL_VIEW, 1.0f, "B0 01 01", "view"},
                              {QUORVEL_GROUP_USER, 1.0f, "B0 02 01", "group User"},
                              {QUORVEL_GROUP_MIXER, 1.0f, "B0 05 01", "group Mixer"},
                          });
    // A data1 of -1 means there is no message to send. Codes 8 and 9 lie just past the eight
    // encoders with LEDs. The casts give the list a single element type, which the braced loop
    // needs.
    for (std::int32_t code : {8, 9, std::int32_t(QUORVEL_DIAL), std::int32_t(QUORVEL_STOP)})
        EXPECT_EQ(table.Translate(QuorvelEvent{code, 1.0f, 2, 0}).data1, -1) << std::hex << code;
}

// Device -------------------------------------------------------------------------------

TEST(HeliotraxDevice, OctaveButtonsStayInTheRangeAndReportsLightTheOctaveLEDs)
{
    SynthRig rig;
    // The cases share one rig and must stay in this order, since a button press works from the
    // octave last reported. Octave n is sent as 0x3C + n, so 0x41 is octave 5. A press sends the
    // wanted octave and then BF 01 00, which asks for the current one; the LEDs follow only when a
    // report arrives.
    const struct {
        Bytes in;
        Lines out;
        const char* behaviour;
    } cases[] = {
        {{0xBF, 0x01, 0x3C}, {"B0 09 01", "B0 0B 00"}, "octave 0 lights down"},
        {{0xB2, 0x09, 0x7F}, {}, "at 0, down does nothing"},
        {{0xB2, 0x0B, 0x7F}, {"BF 01 3D", "BF 01 00"}, "up asks for octave 1"},
        {{0xBF, 0x01, 0x40}, {"B0 09 00", "B0 0B 00"}, "octave 4: both dark"},
        {{0xBF, 0x01, 0x41}, {"B0 09 00", "B0 0B 01"}, "octave 5 lights up"},
        {{0xB2, 0x09, 0x7F}, {"BF 01 40", "BF 01 00"}, "down asks for octave 4"},
        {{0xB2, 0x09, 0x00}, {}, "a release does nothing"},
        {{0xBF, 0x01, 0x44}, {"B0 09 00", "B0 0B 01"}, "octave 8"},
        {{0xB2, 0x0B, 0x7F}, {"BF 01 45", "BF 01 00"}, "at 8, up asks for 9"},
        {{0xBF, 0x01, 0x45}, {"B0 09 00", "B0 0B 01"}, "octave 9"},
        {{0xB2, 0x0B, 0x7F}, {}, "at 9, up does nothing"},
    };
    rig.Run(20);
    for (const auto& c : cases) {
        // Written() hands over the lines gathered so far and starts afresh, so calling it here
        // drops output from the previous case.
        rig.Written();
        rig.Inject(c.in);
        rig.Tick();
        Lines written;
        // Display and other traffic may be mixed in, so only the two octave LEDs and the octave
        // messages are kept. rfind with position 0 tests for a prefix.
        for (const std::string& line : rig.Written())
            if (line.rfind("B0 09", 0) == 0 || line.rfind("B0 0B", 0) == 0 || line.rfind("BF 01", 0) == 0)
                written.push_back(line);
        EXPECT_EQ(written, c.out) << c.behaviour;
    }
}

TEST(HeliotraxDevice, KeyboardSettingsAndExposureGoOutAtOnce)
{
    SynthRig rig;
    HeliotraxQuorvelDevice& synth = rig.Synth();
    rig.Written();
    // No tick follows these calls, so the expected bytes prove that settings skip the timed
    // output. Value 00 is reserved for asking, so channel 2 goes out as 03 and aftertouch uses 01
    // for on and 02 for off. Octave -1 is 0x3C - 1 = 0x3B and transpose -12 is 0x40 - 12 = 0x34. A
    // query follows each setting.
    synth.SetKeyboardChannel(2);
    synth.SetKeyboardOctave(-1);
    synth.SetKeyboardTranspose(-12);
    synth.SetKeyboardAftertouch(true);
    synth.SetKeyboardAftertouch(false);
    EXPECT_EQ(rig.Written(), (Lines{"BF 00 03", "BF 00 00", "BF 01 3B", "BF 01 00", "BF 02 34", "BF 02 00",
                                    "BF 03 01", "BF 03 00", "BF 03 02", "BF 03 00"}));
    // Transpose is asked for before the octave, and the comparison is exact, so reordering the
    // queries in the driver fails here.
    synth.RequestKeyboardState();
    EXPECT_EQ(rig.Written(), (Lines{"BF 00 00", "BF 02 00", "BF 01 00", "BF 03 00"}));
    // Controls 9, 10 and 11 map to BF 04, BF 05 and BF 06, with 1 for assigned and 0 for not.
    // Their neighbours 8 and 12 are included to show that both ends of that range stay silent.
    synth.NotifyControlAssigned(9, true);
    synth.NotifyControlAssigned(10, false);
    synth.NotifyControlAssigned(11, true);
    synth.NotifyControlAssigned(8, true);
    synth.NotifyControlAssigned(12, true);
    EXPECT_EQ(rig.Written(), (Lines{"BF 04 01", "BF 05 00", "BF 06 01"})) << "only the wheel and the pedals";
    EXPECT_EQ(synth.GetKeyboardSize(), 3);
    EXPECT_EQ(synth.GetNumBrowserDisplays(), 67);
}

TEST(HeliotraxDevice, GoesOnlineWithTheSynthAndIsQuietOffline)
{
    SynthRig rig;
    EXPECT_EQ(rig.ports.output->Messages().front(), "F0 00 01 F7") << "the online message at construction";

    // The last byte before F7 carries the state: 00 takes the device offline and 01, injected
    // further down, brings it back.
    rig.Inject({0xF0, 0x00, 0x00, 0xF7});
    rig.Tick();
    EXPECT_FALSE(rig.device->IsOnline()) << "the synth went to its own mode";
    rig.Written();
    const std::string before = rig.Synth().GetDisplayText(0);
    rig.device->SetDisplayText("Changed", 0, 0, -1);
    EXPECT_EQ(rig.Synth().GetDisplayText(0), before) << "display writes change nothing";
    rig.device->PostOutputEvent({QUORVEL_LEARN, 1.0f, QuorvelEvent::ABSOLUTE, 0});
    // Long enough for a pending display or LED update to go out if the offline state did not hold
    // it back.
    rig.Run(40);
    EXPECT_TRUE(rig.Written().empty()) << "nor do LEDs";
    rig.Synth().SetKeyboardChannel(0);
    EXPECT_EQ(rig.Written(), (Lines{"BF 00 01", "BF 00 00"})) << "settings still go out";

    rig.Inject({0xF0, 0x00, 0x01, 0xF7});
    rig.Tick();
    EXPECT_TRUE(rig.device->IsOnline());
    const Lines online = rig.Written();
    // Searches backwards for the last online message. base() of a reverse iterator points one past
    // the element found, so the message itself is at last - 1. When nothing is found, base()
    // equals begin(), which the first ASSERT catches; the second makes sure four lines follow
    // before the range is built.
    const auto last = std::find(online.rbegin(), online.rend(), "F0 00 01 F7").base();
    ASSERT_NE(last, online.begin());
    ASSERT_GE(online.end() - last, 4);
    EXPECT_EQ(Lines(last - 1, last + 4), (Lines{"F0 00 01 F7", "BF 00 00", "BF 02 00", "BF 01 00", "BF 03 00"}))
        << "the online message again, then the keyboard state is asked for";

    rig.device->Close(true);
    EXPECT_TRUE(Has(rig.Written(), "F0 00 00 F7")) << "closing sends the offline message";
}

TEST(HeliotraxDevice, TheDisplaySendsItsRowsAsItsOwnMessage)
{
    SynthRig rig;
    rig.Run(40);
    rig.Written();
    // The expected message is F0 02, the row, the start column, the characters in ASCII and F7.
    // The home page has been sent and discarded beforehand, so this text stands apart from it.
    rig.device->SetDisplayText("Hello", 0, 1, 3);
    rig.Run(20);
    EXPECT_TRUE(Has(rig.Written(), "F0 02 01 03 48 65 6C 6C 6F F7")) << "row 1 from column 3";
}

TEST(HeliotraxDevice, ASynthOnlyButtonShowsItsMessageFor700msANoteNothing)
{
    SynthRig rig;
    rig.Run(40);
    const std::string home = rig.Row(0);
    // An empty home row would make the later comparisons with it prove little.
    ASSERT_NE(home, "");
    rig.Inject({0x90, 0x3C, 0x40});
    rig.Inject({0xFE});
    rig.Tick();
    EXPECT_EQ(rig.Row(0), home) << "a key and active sensing say nothing";

    rig.Inject({0xB2, 0x20, 0x7F});
    rig.Tick();
    EXPECT_EQ(rig.Row(0), kSynthOnly);
    EXPECT_EQ(rig.Row(1), "");
    rig.Inject({0xB2, 0x20, 0x00});
    // 690 ms stays just under the 700 ms limit, and the 20 ms run below passes it. The release
    // injected here must neither clear the message nor change when it ends.
    rig.Run(690);
    EXPECT_EQ(rig.Row(0), kSynthOnly) << "still shown: the release says nothing";
    rig.Run(20);
    EXPECT_EQ(rig.Row(0), home) << "the page is redrawn";
}

// Interfaces ---------------------------------------------------------------------------

TEST(HeliotraxMapping, RowsKeyboardReportsAndTheSynthOnlyMessage)
{
    // With 12 controls to a page, 30 parameters cannot fit on one, so page down has somewhere to
    // go and its LED can be checked.
    Client client(Parameters(30));
    SynthRig rig;
    rig.device->Quorvel(client.get(), true);
    rig.Run(20);
    auto& ui = static_cast<HeliotraxInterface&>(*rig.device->GetMapping(client.get())->GetInterface());
    EXPECT_EQ(ui.GetPageSize(), 12);
    EXPECT_EQ(ui.GetNumRows(), 5);
    EXPECT_GT(ui.GetNumPages(), 1);

    // Held by reference, so the reports injected below show through it without fetching the
    // mapping again.
    const Keyboard& reported = rig.device->GetMapping(client.get())->GetReportedKeyboard();
    rig.Inject({0xBF, 0x03, 0x01});
    rig.Tick();
    EXPECT_EQ(reported.aftertouch, 1) << "BF 03 01 enables aftertouch";
    rig.Inject({0xBF, 0x03, 0x02});
    rig.Tick();
    EXPECT_EQ(reported.aftertouch, 0) << "BF 03 02 disables it";

    rig.Inject({0xB2, 0x20, 0x7F});
    rig.Tick();
    EXPECT_EQ(rig.Row(0), kSynthOnly);
    rig.Run(720);
    EXPECT_NE(rig.Row(0), kSynthOnly);

    // Emptied before the refresh, so the LED lines found afterwards come from the redraw and not
    // from the time the page was first shown.
    rig.Written();
    rig.device->RefreshCurrentUI();
    rig.Tick();
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 11 00")) << "page up dark on the first page";
    EXPECT_TRUE(Has(written, "B0 12 01")) << "page down lit";
}

TEST(HeliotraxMapping, TheOnScreenLayout)
{
    Client client(Parameters(8));
    SynthRig rig;
    ControlsRootView view;
    static_cast<HeliotraxInterface&>(*rig.device->GetMapping(client.get())->GetInterface()).BuildLayout(view);
    const auto& placed = view.GetControls();
    // Twelve controls are placed although the client has only 8 parameters: the layout follows the
    // hardware. The ASSERT also guards the indexing below. Encoders sit 0.0928 apart starting at
    // 0.035, so the eighth is at 0.035 + 7 * 0.0928 = 0.6846.
    ASSERT_EQ(placed.size(), 12u);
    EXPECT_EQ(placed[0].type, CONTROL_ENCODER);
    EXPECT_DOUBLE_EQ(placed[7].x, 0.035 + 7 * 0.0928);
    EXPECT_DOUBLE_EQ(placed[7].y, 0.16);
    EXPECT_EQ(placed[8].type, CONTROL_ENCODER);
    EXPECT_DOUBLE_EQ(placed[8].x, 0.8274);
    EXPECT_DOUBLE_EQ(placed[8].w, 0.12064);
    EXPECT_EQ(placed[9].type, CONTROL_MOD_WHEEL);
    EXPECT_EQ(placed[10].type, CONTROL_EXPRESSION_PEDAL);
    EXPECT_DOUBLE_EQ(placed[10].x, 0.33196);
    EXPECT_EQ(placed[11].type, CONTROL_SUSTAIN_PEDAL);
    EXPECT_DOUBLE_EQ(placed[11].y, 0.386);
}

TEST(HeliotraxHome, ShowsTheAboutTextsCentred)
{
    SynthRig rig;
    rig.Run(20);
    const std::string row0 = rig.Synth().GetDisplayText(0);
    ASSERT_EQ(row0.size(), 72u);
    const std::string title = App().GetAboutTitle();
    EXPECT_NE(row0.find(title), std::string::npos);
    // The division rounds down, so a title of odd length sits half a column to the left: 13
    // characters would start at (72 - 13) / 2 = 29.
    EXPECT_EQ(row0.find(title), (72 - title.size()) / 2) << "centred";
    EXPECT_NE(rig.Synth().GetDisplayText(1).find(" | "), std::string::npos);
}

TEST(HeliotraxBrowser, EncodersSelectCellsAndRingsShowClients)
{
    const Bytes fxGroup{0xB2, 0x03, 0x7F};
    // Cells count from 0, so encoder 3 (controller 0x02) picks cell 2 and encoder 7 (0x06) picks
    // cell 6. A touch selects as well as a turn, while a synth-only button leaves the browser
    // open.
    ExpectBrowserSelection(Rig::Of<HeliotraxClass>, 2, 6, fxGroup,
                           {
                               {{0xB0, 0x02, 0x01}, Focus::First, "encoder 3 turned"},
                               {{0xB1, 0x06, 0x7F}, Focus::Second, "encoder 7 touched"},
                               {{0xB2, 0x20, 0x7F}, Focus::Browser, "a synth-only button only says so"},
                           });
    Client first, second;
    SynthRig rig;
    // The hints place the two clients in cells 0 and 3 with a gap between them, so lit and dark
    // rings can both be checked. Ring controllers are 0x2A plus the cell, making cell 3 0x2D.
    rig.device->SetMappingBrowserHint(IndexOf(first), 0);
    rig.device->SetMappingBrowserHint(IndexOf(second), 3);
    rig.Run(100);
    rig.Written();
    rig.Inject(fxGroup);
    rig.Tick();
    Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 2A 7F")) << "cell 0";
    EXPECT_TRUE(Has(written, "B0 2D 7F")) << "cell 3";
    EXPECT_TRUE(Has(written, "B0 2B 00")) << "cell 1 is empty";
    rig.Inject({0xB2, 0x20, 0x7F});
    rig.Tick();
    EXPECT_EQ(rig.Row(0), kSynthOnly);
    // Turning encoder 1 selects the client in cell 0 and leaves the browser, even while the
    // synth-only message is showing. Cell 3's ring is the one checked because it was lit by the
    // browser.
    rig.Inject({0xB0, 0x00, 0x01});
    rig.Tick();
    written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 2D 00")) << "leaving the browser darkens the rings";

    // Built directly on the device, since the layout needs no open browser. Cells use the same
    // spacing as the encoders on the mapping page: cell 5 is at 0.035 + 5 * 0.0928 = 0.499.
    HeliotraxBrowserInterface browser(rig.Synth(), Server());
    BrowserView view;
    browser.BuildLayout(view);
    const auto& cells = view.GetCells();
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_DOUBLE_EQ(cells[5].x, 0.499);
    EXPECT_DOUBLE_EQ(cells[5].y, 0.16);
    EXPECT_DOUBLE_EQ(cells[5].h, 0.116);
}
