// The Kestrum keyboard's control tables both ways, for the 49/61-key fader port, the
// 25-key fader port and the encoder port, with what each controller tells its device,
// and the output hooks that keep codes from the keyboard.
#include "server/devices/kestrum/tests/KestrumTestSupport.h"

#include "server/devices/kestrum/DummyTable.h"
#include "server/devices/kestrum/Vek25FaderQuorvelDevice.h"
#include "server/devices/kestrum/VekFaderQuorvelDevice.h"

#include <gtest/gtest.h>

using namespace KestrumTest;

namespace {

// Gives the bytes a table sends for an outgoing event, as hexadecimal text such as "B0 0C 7F":
// status, controller, value. It calls Translate directly, so the device's OutputHook has no say in
// the result; the hooks have their own checks.
std::string Out(const MIDIControlTable& table, int code, float value)
{
    return Testing::Hex(Testing::EventBytes(table.Translate(QuorvelEvent{code, value, 2, 0})));
}

} // namespace

// 49 and 61 keys --------------------------------------------------------------------------

TEST(VekFaderTable, TranslatesIncomingControllersOfChannel1)
{
    Rig rig(49, true, false);
    const VekFaderControlTable table(*rig.faders);
    // The expected text has the code in hexadecimal, which hides the sums: controller 12 in row 1
    // becomes 12 + 9 = 21 and reads 15, while in row 0 it stays 12 and reads C. Fader and button
    // values are divided by 127, so 64 gives 0.5039, but the codes from 1002 up keep the raw 0 to
    // 127. 1001 is the null code, and its value is 0 whatever the message carried.
    struct Case {
        int row;  // the device's button row
        MIDI::Event in;
        const char* event;
        const char* behaviour;
    } cases[] = {
        {1, CC(1, 0, 127), "0 1 k2", "the first fader is control 0, its value over 127"},
        {1, CC(1, 8, 64), "8 0.5039 k2", "the ninth fader is control 8"},
        {1, CC(1, 12, 127), "15 1 k2", "a button in button row 1 is its controller plus nine"},
        {0, CC(1, 12, 127), "C 1 k2", "in button row 0 it is its own controller"},
        {0, CC(1, 17, 0), "11 0 k2", "the last button"},
        {1, CC(1, 18, 127), "12 1 k2", "controllers 18 to 26 are their own controls"},
        {1, CC(1, 27, 127), "1002 127 k2", "rewind passes its raw value"},
        {1, CC(1, 28, 127), "1003 127 k2", "forward"},
        {1, CC(1, 29, 1), "1004 1 k2", "stop"},
        {1, CC(1, 30, 127), "1005 127 k2", "play"},
        {1, CC(1, 31, 127), "1006 127 k2", "loop"},
        {1, CC(1, 32, 0), "1007 0 k2", "record"},
        {1, CC(1, 35, 127), "1022 127 k2", "the first parameter-hint button"},
        {1, CC(1, 38, 127), "1025 127 k2", "the last parameter-hint button"},
        {1, CC(1, 39, 127), "100E 127 k2", "learn"},
        {1, CC(1, 41, 127), "29 1 k2", "any other controller is its own control"},
        {1, CC(2, 0, 127), "1001 0 k2", "channel 2 means nothing"},
        {1, {0x90, 60, 100, 0}, "1001 0 k2", "neither does a note"},
    };
    for (const Case& c : cases) {
        // Translate takes the row from the device, so it has to be set ahead of each case. The
        // ASSERT below ends the test if the row was not taken, since the codes would then be
        // compared for the wrong row.
        rig.faders->UpdateOnline(true, c.row);
        ASSERT_EQ(rig.faders->CurrentButtonRow(), c.row);
        EXPECT_EQ(Describe(table.Translate(c.in)), c.event) << c.behaviour;
    }
    EXPECT_EQ(table.Translate(CC(1, 4, 10, 123456)).time, 123456u) << "every event carries the message's time";
    EXPECT_EQ(table.Translate(CC(1, 33, 0, 99)).time, 99u) << "the null event too";
}

// Controllers 33, 34 and 40 translate to the null event; their effect is on the device the table
// was built with. The order of the steps matters, because they start from the mode and row that
// the earlier ones left.
TEST(VekFaderTable, TheModeControllersTellTheDeviceAndMeanNothing)
{
    Rig rig(49, true, false);
    const VekFaderControlTable table(*rig.faders);
    EXPECT_EQ(Describe(table.Translate(CC(1, 34, 0))), "1001 0 k2");
    EXPECT_EQ(rig.faders->CurrentButtonRow(), 0) << "Quorvel mode with button row 0";
    EXPECT_EQ(Describe(table.Translate(CC(1, 34, 1))), "1001 0 k2");
    EXPECT_EQ(rig.faders->CurrentButtonRow(), 1);
    // The row is 1 at this point, so finding 0 afterwards shows that controller 33 resets it, not
    // that it was 0 all along.
    EXPECT_EQ(Describe(table.Translate(CC(1, 33, 127))), "1001 0 k2");
    EXPECT_FALSE(rig.faders->IsInQuorvelMode()) << "MIDI/Ableton mode";
    EXPECT_EQ(rig.faders->CurrentButtonRow(), 0) << "which puts the buttons on row 0";
    // Quorvel mode is off and the row is 0 when these arrive, and both must still hold afterwards.
    // 2 is the first value past the valid rows 0 and 1, and 127 is the highest a data byte can
    // hold.
    for (const int value : {2, 9, 127}) {
        EXPECT_EQ(Describe(table.Translate(CC(1, 34, value))), "1001 0 k2");
        EXPECT_FALSE(rig.faders->IsInQuorvelMode()) << value << " is no row: the message is ignored";
        EXPECT_EQ(rig.faders->CurrentButtonRow(), 0);
    }
    // Starts false so that the EXPECT_TRUE on it shows the call has written it. The return value
    // is a separate answer, and it alone is checked after controller 40 sends 0.
    bool connected = false;
    EXPECT_EQ(Describe(table.Translate(CC(1, 40, 127))), "1001 0 k2");
    EXPECT_TRUE(rig.faders->IsConnectedToAbleton(connected));
    EXPECT_TRUE(connected);
    table.Translate(CC(1, 40, 0));
    EXPECT_FALSE(rig.faders->IsConnectedToAbleton(connected));
}

// The way out undoes the plus nine of the way in: in row 1 code 21 leaves as 12 (0C) and code 26
// as 17 (11). Code 12 leaves as 12 too, so in row 1 two codes drive the same LED. Values here are
// already on the 0 to 127 scale, not the 0 to 1 of incoming controls.
TEST(VekFaderTable, TheSecondButtonRowLightsTheButtonsOfTheFirst)
{
    Rig rig(49, true, false);
    const VekFaderControlTable table(*rig.faders);
    struct Case {
        int row;
        int code;
        float value;
        const char* out;
        const char* behaviour;
    } cases[] = {
        {1, 21, 127.0f, "B0 0C 7F", "button row 1: the LED of control 21 is button 12"},
        {1, 26, 1.0f, "B0 11 01", "the last one is button 17"},
        {1, 12, 127.0f, "B0 0C 7F", "the first row's LEDs keep their controllers"},
        {0, 21, 127.0f, "B0 15 7F", "in button row 0 nothing is moved"},
        {1, 5, 126.9f, "B0 05 7E", "a fader position is truncated"},
        {1, 27, 1.0f, "B0 1B 01", "a code past the buttons keeps its number"},
    };
    for (const Case& c : cases) {
        rig.faders->UpdateOnline(true, c.row);
        EXPECT_EQ(Out(table, c.code, c.value), c.out) << c.behaviour;
    }
}

// OutputHook returns true when it consumes the event, so false means the event goes on to the
// keyboard. The cases sit on both sides of each limit: 17 and 18 between the rows, 26 and 27 at
// the end of the second. Codes 18 and 26 are the ones whose answer changes with the row.
TEST(VekFaderDevice, TheOutputHookPassesTheControlsAndTheButtonsOfTheCurrentRow)
{
    Rig rig(49, true, false);
    struct Case {
        int row;
        int code;
        bool consumed;
        const char* behaviour;
    } cases[] = {
        {0, 0, false, "a fader always passes"},
        {0, 17, false, "so does a button of the first row"},
        {0, 18, true, "button row 0 drops the second row"},
        {0, 26, true, "all of it"},
        {1, 18, false, "button row 1 lets it through"},
        {1, 26, false, "to its last button"},
        {1, 27, true, "codes past the buttons never reach the keyboard"},
        {1, QUORVEL_CLOSING, true, "the closing event neither"},
    };
    for (const Case& c : cases) {
        rig.faders->UpdateOnline(true, c.row);
        EXPECT_EQ(rig.faders->OutputHook({c.code, 1.0f, 2, 0}), c.consumed) << c.behaviour;
    }
}

// 25 keys ---------------------------------------------------------------------------------

TEST(Vek25FaderTable, TranslatesIncomingControllersWithShiftAndTheTrack)
{
    // Translating here can change shift and the learn mask as well as make an event, so shiftAfter
    // and maskedAfter hold the device's state once it is done. With shift, controllers 27 and 28
    // yield the codes that 36 and 35 have on their own: 1023 for the previous bank, 1022 for the
    // next. Shift itself survives the first pair but is released by the second.
    struct Case {
        bool shift;
        MIDI::Event in;
        const char* event;
        bool shiftAfter;
        bool maskedAfter;
        const char* behaviour;
    } cases[] = {
        {false, CC(1, 8, 127), "2 1 k2", false, false, "the fader is the selected track's control"},
        {false, CC(1, 27, 127), "1002 127 k2", false, false, "rewind without shift"},
        {true, CC(1, 27, 127), "1023 127 k2", true, true, "with shift the previous bank, and learn is masked"},
        {true, CC(1, 27, 0), "1023 0 k2", true, false, "a release masks nothing"},
        {false, CC(1, 28, 127), "1003 127 k2", false, false, "forward without shift"},
        {true, CC(1, 28, 127), "1022 127 k2", true, true, "with shift the next bank"},
        {false, CC(1, 29, 127), "1004 127 k2", false, false, "stop"},
        {false, CC(1, 32, 127), "1007 127 k2", false, false, "record"},
        {true, CC(1, 35, 127), "1022 127 k2", false, false, "the next-bank button lets go of shift"},
        {true, CC(1, 36, 5), "1023 5 k2", false, false, "the previous-bank button too"},
        {false, CC(1, 39, 127), "1001 0 k2", true, false, "shift held"},
        {true, CC(1, 39, 0), "1001 0 k2", false, false, "shift let go"},
        {false, CC(1, 0, 127), "0 1 k2", false, false, "any other controller is its own control"},
        {false, CC(3, 8, 127), "1001 0 k2", false, false, "other channels mean nothing"},
    };
    for (const Case& c : cases) {
        // A new rig for each case, since a translated message can leave shift or the mask changed
        // on the device.
        Rig rig(25, true, false);
        // Rig keeps the device by its base class. A cast to a reference throws std::bad_cast if
        // another model was opened, where a pointer cast would give null and fail further on.
        auto& device = dynamic_cast<Vek25FaderQuorvelDevice&>(*rig.faders);
        // With track 2 selected, the fader's controller 8 comes out as code 2, so the first case
        // can tell a mapped code from a plain 8.
        device.OnClientTrackHint(2);
        ASSERT_EQ(device.GetSelectedTrack(), 2);
        const Vek25FaderControlTable table(device);
        device.UpdateShiftStatus(c.shift);
        // Comes after the shift status, so the case starts unmasked whatever UpdateShiftStatus
        // does to the mask.
        device.MaskLearn(false);
        EXPECT_EQ(Describe(table.Translate(c.in)), c.event) << c.behaviour;
        EXPECT_EQ(device.GetShift(), c.shiftAfter) << c.behaviour;
        EXPECT_EQ(device.IsLearnMasked(), c.maskedAfter) << c.behaviour;
    }
}

TEST(Vek25FaderTable, ShiftClearsTheMaskAndTheModesKeepTheButtonRowAt1)
{
    Rig rig(25, true, false);
    auto& device = dynamic_cast<Vek25FaderQuorvelDevice&>(*rig.faders);
    const Vek25FaderControlTable table(device);
    // Sets the mask by hand instead of through a bank change with shift held, so the shift press
    // is the one thing under test.
    device.MaskLearn(true);
    table.Translate(CC(1, 39, 127));
    EXPECT_FALSE(device.IsLearnMasked()) << "pressing shift clears the mask";
    table.Translate(CC(1, 33, 127));
    EXPECT_FALSE(device.IsInQuorvelMode());
    // On the 49-key model this message selects row 1. Here the row reads -1, so code that works
    // with both models must cope with a row that is neither 0 nor 1.
    table.Translate(CC(1, 34, 1));
    EXPECT_EQ(device.CurrentButtonRow(), -1) << "the 25-key model has no button rows";
    EXPECT_EQ(Describe(table.Translate(CC(1, 37, 127))), "1024 1 k2") << "next track without a mixer to follow";
    // The message is stamped 77 and the event still has time 0, so a track change can't be placed
    // among other events by its time.
    EXPECT_EQ(table.Translate(CC(1, 37, 127, 77)).time, 0u) << "track changes carry time 0";
}

// On the way out the selected track's code is replaced by the fader's controller: with track 3
// selected, code 3 leaves as 8, and its value 100 as 64 in hexadecimal. Code 8 itself is not
// moved, so both codes reach controller 8.
TEST(Vek25FaderTable, TheSelectedTracksCodeGoesOutOnTheFader)
{
    Rig rig(25, true, false);
    auto& device = dynamic_cast<Vek25FaderQuorvelDevice&>(*rig.faders);
    const Vek25FaderControlTable table(device);
    device.OnClientTrackHint(3);
    EXPECT_EQ(Out(table, 3, 100.0f), "B0 08 64") << "the selected track moves the fader";
    EXPECT_EQ(Out(table, 2, 100.0f), "B0 02 64") << "another track keeps its code";
    EXPECT_EQ(Out(table, 8, 1.0f), "B0 08 01");
}

// Encoder port ----------------------------------------------------------------------------

TEST(VekEncoderTable, TranslatesIncomingControllersOfChannel2)
{
    Rig rig(49, false, true);
    const VekEncoderControlTable table(*rig.encoders);
    // Encoders send steps around 64: 65 gives 65 - 64 = 1, 60 gives -4 and 127 gives 63. The step
    // is not divided by 127, and its kind is 2 just like a fader position, so the kind does not
    // tell a receiver which of the two it got. The page and learn buttons keep their raw value.
    struct Case {
        bool masked;
        MIDI::Event in;
        const char* event;
        const char* behaviour;
    } cases[] = {
        {false, CC(2, 3, 65), "3 1 k2", "an encoder step up is +1, as an absolute event"},
        {false, CC(2, 3, 60), "3 -4 k2", "below 64 it turns down"},
        {false, CC(2, 0, 64), "0 0 k2", "64 is no step"},
        {false, CC(2, 7, 127), "7 63 k2", "the eighth encoder"},
        {false, CC(2, 11, 127), "100B 127 k2", "next page"},
        {false, CC(2, 12, 127), "100A 127 k2", "previous page"},
        {false, CC(2, 13, 127), "100E 127 k2", "learn"},
        {false, CC(2, 13, 0), "100E 0 k2", "its release"},
        {true, CC(2, 13, 0), "1001 0 k2", "while learn is masked the release means nothing"},
        {true, CC(2, 13, 127), "100E 127 k2", "the press still counts"},
        {false, CC(2, 20, 70), "14 6 k2", "any other controller is a control with a step"},
        {false, CC(1, 3, 65), "1001 0 k2", "channel 1 means nothing"},
    };
    for (const Case& c : cases) {
        // One rig serves all the cases, so the mask has to be set anew or it would carry over from
        // the case before.
        rig.encoders->MaskLearn(c.masked);
        EXPECT_EQ(Describe(table.Translate(c.in)), c.event) << c.behaviour;
    }
    EXPECT_EQ(table.Translate(CC(2, 3, 65, 4242)).time, 4242u) << "events carry the message's time";
}

TEST(VekEncoderTable, ThePageButtonsLetGoOfShiftAndEventsGoOutOnChannel2)
{
    Rig rig(49, false, true);
    const VekEncoderControlTable table(*rig.encoders);
    for (const int cc : {11, 12}) {
        // Set again for each controller, because the first page button has already cleared it.
        rig.encoders->UpdateShiftStatus(true);
        table.Translate(CC(2, cc, 127));
        EXPECT_FALSE(rig.encoders->GetShift()) << "controller " << cc;
    }
    // B1 is a control change on channel 2. Code 9 is translated although there are eight rings:
    // Translate does not filter, and the hook checked below holds back codes past the rings.
    EXPECT_EQ(Out(table, 3, 63.0f), "B1 03 3F");
    EXPECT_EQ(Out(table, 9, 1.0f), "B1 09 01");
    // 0.5 * 127 = 63.5 and the fraction is dropped, while 1.0 reaches the full 127.
    EXPECT_EQ(rig.encoders->EncoderLEDValue(0.5f), 63) << "the ring shows the value";
    EXPECT_EQ(rig.encoders->EncoderLEDValue(1.0f), 127);
    EXPECT_FALSE(rig.encoders->OutputHook({7, 1.0f, 2, 0})) << "the eighth ring goes out";
    EXPECT_TRUE(rig.encoders->OutputHook({8, 1.0f, 2, 0})) << "nothing past the rings";
    EXPECT_TRUE(rig.encoders->OutputHook({QUORVEL_GROUP_MIXER, 1.0f, 2, 0}));
}

// Bootloader ------------------------------------------------------------------------------

TEST(DummyTable, EverythingMeansNothing)
{
    // This table is built without a device, so there is no mode, shift or row behind its answers.
    // An incoming message becomes the null event but keeps its time, 31 here; an outgoing event
    // becomes a message of zeros, and its time 77 is lost too.
    const DummyTable table;
    EXPECT_EQ(Describe(table.Translate(CC(1, 3, 65))), "1001 0 k2");
    EXPECT_EQ(table.Translate(CC(1, 3, 65, 31)).time, 31u);
    EXPECT_EQ(table.Translate(QuorvelEvent{5, 1.0f, 2, 77}), (MIDI::Event{0, 0, 0, 0}));
}
