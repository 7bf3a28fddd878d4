// The first-generation QJ driver: its control table both ways, and the device on
// in-memory ports: the online message, the row selects, the display refresh rhythm and
// the closing screen, as the bytes the hardware would receive.
#include "server/devices/tests/TrovexTestSupport.h"

#include "server/app/QuorvelAppImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace TrovexTest;
using Lines = std::vector<std::string>;

namespace {

// Writes an event as code in upper-case hex, value to four significant digits, and kind, so that a
// table row can be one string. Velocity 0x40 gives 64 / 127 = 0.503937, which prints as 0.5039.
std::string Describe(const QuorvelEvent& event)
{
    char text[48];
    std::snprintf(text, sizeof text, "%X %.4g k%d", unsigned(event.code), double(event.value), event.kind);
    return text;
}

// Data bytes left out of the message count as 0, but an empty message throws from at(0). A new
// table is built for each call, so no state carries over from one case to the next.
QuorvelEvent TranslateIn(const Bytes& bytes, std::uint64_t time = 0)
{
    MIDI::Event event{bytes.at(0), bytes.size() > 1 ? bytes[1] : 0, bytes.size() > 2 ? bytes[2] : 0, time};
    return TrovexQJControlTable().Translate(event);
}

// The line byte of a display message (the hardware line 1 to 4), 0 for any other message.
int LineOf(const std::string& message)
{
    // The trailing space belongs to the prefix, so what follows starts at the column byte.
    const std::string prefix = QJHeader() + " 02 01 ";
    // rfind with position 0 matches at the very start of the message and nowhere else.
    if (message.rfind(prefix, 0) != 0)
        return 0;
    // Skips the column's two digits and its space, then reads two hex digits. In "... 02 01 18 02
    // 04 ..." the column is 18 and the result is 2.
    return std::stoi(message.substr(prefix.size() + 3, 2), nullptr, 16);
}

// A device opened on its own, outside the device list, with nothing written yet.
struct LoneDevice {
    // Whatever Open writes is thrown away here, so a test sees the output from its first tick or
    // call onwards.
    LoneDevice()
    {
        device.Open();
        ports.output->Clear();
    }
    ~LoneDevice() { device.Close(false); }

    // The order of these members matters: the device is built from the ports and the model, so
    // both must be constructed before it. They are also destroyed after it, once the destructor
    // has closed it.
    Testing::TempHomeAndRoot home;
    Ports ports;
    TrovexQJClass model;
    TrovexQJQuorvelDevice device{ports.Instance(model), Server(), App().GetViewWindow()};
};

} // namespace

// Table -------------------------------------------------------------------------------

TEST(TrovexQJTable, TranslatesIncomingMessages)
{
    // The setting belongs to the application, not to the table, and it changes what encoders give.
    // At 2 the steps come through as sent, so data byte 3 gives 3.
    App().SetAccel(2);
    struct Case {
        Bytes in;
        const char* event;
        const char* behaviour;
    } cases[] = {
        {{0x9F, 0x24, 0x40}, "30 0.5039 k2", "a drum pad hit gives its note plus 12 and the velocity over 127"},
        {{0x8F, 0x24, 0x00}, "30 0 k2", "a drum pad release gives value 0"},
        {{0x9F, 0x2B, 0x7F}, "37 1 k2", "the last drum pad is code 55"},
        {{0xB0, 0x40, 0x7F}, "39 1 k2", "sustain down on channel 1 is code 57 at 1.0"},
        {{0xB0, 0x0B, 0x40}, "38 0.5039 k2", "the expression pedal is code 56"},
        {{0xB0, 0x44, 0x00}, "3A 0 k2", "touchpad X is code 58"},
        {{0xB0, 0x45, 0x7F}, "3B 1 k2", "touchpad Y is code 59"},
        {{0xB0, 0x07, 0x64}, "1001 0 k2", "any other controller of channel 1 means nothing"},
        {{0xBF, 0x00, 0x03}, "0 3 k2", "an encoder gives its steps as an absolute event"},
        {{0xBF, 0x07, 0x45}, "7 -5 k2", "bit 6 turns an encoder backwards"},
        {{0xBF, 0x08, 0x7F}, "8 1 k2", "pots are divided by 127"},
        {{0xBF, 0x17, 0x00}, "17 0 k2", "the last slider is code 23"},
        {{0xBF, 0x18, 0x7F}, "18 127 k2", "a button passes its raw value"},
        {{0xBF, 0x30, 0x7F}, "100E 127 k2", "the learn button is raw too, not 1.0"},
        {{0xBF, 0x31, 0x7F}, "1010 127 k2", "view"},
        {{0xBF, 0x32, 0x7F}, "1011 127 k2", "the User group"},
        {{0xBF, 0x35, 0x01}, "1014 1 k2", "the Mixer group"},
        {{0xBF, 0x36, 0x7F}, "1015 127 k2", "the first menu button"},
        {{0xBF, 0x37, 0x7F}, "1016 127 k2", "the second menu button"},
        {{0xBF, 0x48, 0x7F}, "1002 127 k2", "rewind"},
        {{0xBF, 0x4B, 0x7F}, "1005 127 k2", "play"},
        {{0xBF, 0x4C, 0x7F}, "1007 127 k2", "controller 76 is record"},
        {{0xBF, 0x4D, 0x7F}, "1006 127 k2", "controller 77 is loop"},
        {{0xBF, 0x58, 0x7F}, "100A 127 k2", "page up"},
        {{0xBF, 0x5B, 0x7F}, "100D 127 k2", "preset up"},
        {{0xBF, 0x65, 0x7F}, "101B 127 k2", "the scroll-wheel button"},
        {{0xBF, 0x66, 0x05}, "101A 5 k2", "the dial passes its raw data byte"},
        {{0xBF, 0x53, 0x00}, "53 0 k2", "a row select is its own controller number"},
        {{0xBF, 0x5E, 0x10}, "5E 16 k2", "an unlisted controller of channel 16 is its own code"},
        {{0x90, 0x3C, 0x40}, "1001 0 k2", "a key on channel 1 is no control"},
        {{0xBE, 0x00, 0x01}, "1001 0 k2", "other channels mean nothing"},
        {{0xEF, 0x00, 0x40}, "1001 0 k2", "neither does pitch bend"},
    };
    // The expected codes are hex while the descriptions are decimal: note 0x24 is 36, plus 12 is
    // 48, printed as 30. Encoder byte 0x45 has bit 6 set and 5 in the bits below it, hence -5.
    // Code 1001 is the null event, given for messages that are no control.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(TranslateIn(c.in)), c.event) << c.behaviour << ": " << Testing::Hex(c.in);
    EXPECT_EQ(TranslateIn({0xBF, 0x08, 0x40}, 123456).time, 123456u) << "every result carries the message's time";
    EXPECT_EQ(TranslateIn({0xBE, 0x08, 0x40}, 99).time, 99u) << "the null event too";
    // The same encoder now gives 1 for five steps. The application keeps this setting when the
    // test ends.
    App().SetAccel(0);
    EXPECT_EQ(Describe(TranslateIn({0xBF, 0x00, 0x05})), "0 1 k2") << "steps follow the acceleration setting";
}

// The way out is not a plain mirror of the way in: values are cut to whole numbers, so 0.99 leaves
// as 00 and a light needs at least 1.0. Codes without an entry are masked with 0x7F, so 0x101C
// becomes controller 0x1C. Record and loop stay crossed as they are on input, 0x1007 to 76 and
// 0x1006 to 77.
TEST(TrovexQJTable, TranslatesOutgoingEventsToControllersOfChannel16)
{
    struct Case {
        int code;
        float value;
        const char* out;
        const char* behaviour;
    } cases[] = {
        {0x1007, 1.0f, "BF 4C 01", "record lights controller 76"},
        {0x1006, 1.0f, "BF 4D 01", "loop lights controller 77"},
        {0x1002, 127.0f, "BF 48 7F", "rewind"},
        {0x1005, 1.0f, "BF 4B 01", "play"},
        {0x1008, 120.0f, "BF 5F 78", "the tempo goes to controller 95"},
        {0x1009, 1.0f, "BF 54 01", "the model button is controller 84"},
        {0x100A, 127.0f, "BF 58 7F", "page up"},
        {0x100D, 1.0f, "BF 5B 01", "preset up"},
        {0x100E, 1.0f, "BF 30 01", "learn"},
        {0x1010, 1.0f, "BF 31 01", "view"},
        {0x1013, 1.0f, "BF 34 01", "the Inst. group"},
        {0x1016, 1.0f, "BF 37 01", "the second menu button"},
        {0x101A, 127.0f, "BF 66 7F", "the dial"},
        {0x101B, 1.0f, "BF 65 01", "the scroll-wheel button"},
        {30, 0.99f, "BF 1E 00", "a control's value is truncated toward 0"},
        {87, 1.0f, "BF 57 01", "a row-select LED is its own controller"},
        {0x101C, 0.0f, "BF 1C 00", "the closing event leaves as controller 0x1C"},
        {0x100F, 1.0f, "BF 0F 01", "an unlisted special code keeps its low seven bits"},
    };
    const TrovexQJControlTable table;
    for (const Case& c : cases)
        EXPECT_EQ(Testing::Hex(Testing::EventBytes(table.Translate(QuorvelEvent{c.code, c.value, 2, 0}))), c.out)
            << c.behaviour;
}

// Device ------------------------------------------------------------------------------

TEST(TrovexQJDevice, GoesOnlineAtTheFirstTickAndSwitchesTheRowSelectsOff)
{
    LoneDevice lone;
    lone.device.ProcessInput();
    lone.device.UpdateAndOutput(5);
    const Lines written = lone.ports.output->Messages();
    // The online message has to come first, followed by the LEDs 0x50 to 0x57, which are the row
    // selects 80 to 87.
    const Lines expected{QJHeader() + " 01 01 F7", "BF 50 00", "BF 51 00", "BF 52 00", "BF 53 00",
                         "BF 54 00",                "BF 55 00", "BF 56 00", "BF 57 00"};
    // Must be an ASSERT: with fewer messages the iterator below would run past the end. Only the
    // beginning is compared, so the tick may write more after it.
    ASSERT_GE(written.size(), expected.size());
    EXPECT_EQ(Lines(written.begin(), written.begin() + long(expected.size())), expected);
}

// A bridge may drop what goes out on a connection it has only just made: a unit that
// does not answer the online message gets it again, with its displays drawn anew, after
// 1, 2, 4 and 8 s of silence, and no more; its answer ends the waits.
TEST(TrovexQJDevice, AUnitSilentAfterTheOnlineMessageGetsItAgainAtDoublingWaitsUntilItAnswers)
{
    const std::string online = QJHeader() + " 01 01 F7";
    struct Case {
        int answerAfterResends;  // -1: never
        // Times since the first tick, so the waits add up: 1000, then 1000 + 2000 = 3000, then
        // 7000, then 15000.
        std::vector<int> resendsAtMs;
    } cases[] = {{-1, {1000, 3000, 7000, 15000}}, {0, {}}, {2, {1000, 3000}}};
    for (const Case& c : cases) {
        LoneDevice lone;
        std::vector<int> resends;
        bool answered = false;
        bool drawn = false;
        // The run goes on well past 15 s. Had the doubling continued, a fifth message would be due
        // at 15 + 16 = 31 s, inside the 40 s watched.
        for (int ms = 0; ms <= 40000; ms += 5) {
            // The answer to the last message sent, in the tick after it.
            if (!answered && ms > 0 && int(resends.size()) == c.answerAfterResends &&
                (resends.empty() || ms > resends.back())) {
                // Injected ahead of ProcessInput, so the device reads the answer in this same
                // tick. With answerAfterResends 0 that is the tick at 5 ms, with 2 the one at 3005
                // ms. The value -1 equals no count of resends, so that unit stays silent.
                lone.ports.input->Inject(OnlineReply());
                answered = true;
            }
            lone.device.ProcessInput();
            lone.device.UpdateAndOutput(5);
            const Lines written = lone.ports.output->Messages();
            // Emptied at each tick, so that a message found in the output can be dated to the tick
            // that wrote it.
            lone.ports.output->Clear();
            if (std::any_of(written.begin(), written.end(), [](const std::string& m) { return LineOf(m); }))
                drawn = true;
            // The online message of tick 0 is the original one, not a resend, and is left out of
            // the list.
            if (ms == 0 || std::count(written.begin(), written.end(), online) == 0)
                continue;
            EXPECT_TRUE(drawn) << "the displays drawn again after the message before " << ms << " ms";
            // Starts the watch afresh, so each resend has to be followed by a drawing of its own.
            // The check after the loop covers the last message, which has no later one to trigger
            // it.
            drawn = false;
            resends.push_back(ms);
        }
        EXPECT_TRUE(drawn);
        EXPECT_EQ(resends, c.resendsAtMs) << "answer after " << c.answerAfterResends << " resends";
    }
}

// The data byte is 00 in some cases and 7F in others because press and release select alike.
// Controllers 80 to 84 set the left selection and 85 to 87 the right, and each case also checks
// that the other side keeps its row.
TEST(TrovexQJDevice, FollowsTheRowSelectsWhateverTheirValue)
{
    struct Case {
        Bytes in;
        int left, right;
        const char* behaviour;
    } cases[] = {
        {{0xBF, 0x53, 0x00}, 83, 85, "row select 83 released still selects the pots for the left display"},
        {{0xBF, 0x50, 0x7F}, 80, 85, "80 is the left display's first row"},
        {{0xBF, 0x54, 0x7F}, 84, 85, "84 the drum pads"},
        {{0xBF, 0x56, 0x7F}, 81, 86, "86 the right display's button row"},
        {{0xBF, 0x57, 0x00}, 81, 87, "87 the menu"},
        {{0xBF, 0x58, 0x7F}, 81, 85, "page up selects nothing"},
        {{0xBF, 0x08, 0x40}, 81, 85, "neither does a pot"},
    };
    for (const Case& c : cases) {
        // A new rig for each case brings back the selections 81 and 85, on which the expected
        // values rest.
        Rig rig;
        EXPECT_EQ(rig.device->GetLeftRowSelect(), 81) << "the encoders to begin with";
        EXPECT_EQ(rig.device->GetRightRowSelect(), 85) << "the sliders to begin with";
        rig.Inject(c.in);
        rig.Tick();
        EXPECT_EQ(rig.device->GetLeftRowSelect(), c.left) << c.behaviour;
        EXPECT_EQ(rig.device->GetRightRowSelect(), c.right) << c.behaviour;
    }
}

TEST(TrovexQJDevice, RefreshesOneDisplayEveryFourthIdleTickTheRightOneFirst)
{
    LoneDevice lone;
    TrovexQJQuorvelDevice& device = lone.device;
    Testing::MidiTestOutput& output = *lone.ports.output;
    std::vector<std::vector<int>> lines;
    for (int tick = 1; tick <= 16; ++tick) {
        if (tick % 4 == 1) {
            device.SetDisplayText("tick " + std::to_string(tick), 0, 0, 0);
            device.SetDisplayText("tick " + std::to_string(tick), 1, 0, 0);
        }
        device.Idle(5);
        std::vector<int> sent;
        for (const std::string& message : output.Messages())
            if (const int line = LineOf(message))
                sent.push_back(line);
        output.Clear();
        lines.push_back(sent);
    }
    // The first refresh of each display sends both rows; later ones only what changed.
    const std::vector<std::vector<int>> expected{{}, {}, {}, {2, 4}, {}, {}, {}, {1, 3},
                                                 {}, {}, {}, {2},    {}, {}, {}, {1}};
    EXPECT_EQ(lines, expected);
}

TEST(TrovexQJDevice, ClearingTheDisplaysSwitchesTheRowSelectLEDsOffAtOnce)
{
    Rig rig;
    // Drops what opening the device wrote, so the next call returns the bytes of ClearDisplays
    // alone.
    rig.Written();
    rig.device->ClearDisplays();
    // No tick is run in between, so anything merely queued would be absent here.
    EXPECT_EQ(rig.Written(), (Lines{"BF 50 00", "BF 51 00", "BF 52 00", "BF 53 00", "BF 54 00", "BF 55 00",
                                    "BF 56 00", "BF 57 00"}))
        << "written straight to the output, not queued for the tick";
    // Text cuts trailing spaces, so a row filled with blanks counts as empty too.
    EXPECT_EQ(rig.Text(0, 0), "");
    EXPECT_EQ(rig.Text(1, 1), "");
}

TEST(TrovexQJDevice, ClosingLeavesTheClosedScreenTheRowSelectsOffAndGoesOffline)
{
    Rig rig;
    // Twenty ticks let the device take in the online answer and draw its displays before it is
    // closed.
    rig.Run(100);
    rig.Written();
    rig.device->Close(true);
    // A blank of 72 columns overwrites a whole row. The closing text covers just part of its row,
    // so earlier text would remain around it without this step.
    const std::string blank(72, ' ');
    const std::string closed = TrovexQJQuorvelDevice::CLOSED_TEXT;
    EXPECT_EQ(rig.Written(), (Lines{"BF 1C 00",
                                    TextMessage(1, 0, blank),
                                    TextMessage(3, 0, blank),
                                    TextMessage(2, 0, blank),
                                    TextMessage(4, 0, blank),
                                    TextMessage(1, 24, closed),
                                    TextMessage(2, 24, closed),
                                    "BF 50 00",
                                    "BF 51 00",
                                    "BF 52 00",
                                    "BF 53 00",
                                    "BF 54 00",
                                    "BF 55 00",
                                    "BF 56 00",
                                    "BF 57 00",
                                    QJHeader() + " 01 00 F7"}));
    // The device still holds its text after Close. The 24 leading spaces stay because Text trims
    // at the end only.
    EXPECT_EQ(rig.Text(0, 0), std::string(24, ' ') + closed);
    EXPECT_EQ(rig.Text(1, 0), std::string(24, ' ') + closed);
}

TEST(TrovexQJDevice, TheClosedScreenGoesOutEvenWhileTwoControlsAreHeld)
{
    Rig rig;
    rig.Run(100);
    rig.device->OnTouchChange(0, true);
    rig.device->OnTouchChange(8, true);
    // Makes sure that the two touches really block transmission. Without that the rest would pass
    // without showing anything about held controls.
    ASSERT_FALSE(rig.device->CanTransmit());
    rig.Written();
    rig.device->Close(true);
    const std::vector<std::string> written = rig.Written();
    EXPECT_NE(std::find(written.begin(), written.end(), TextMessage(1, 24, TrovexQJQuorvelDevice::CLOSED_TEXT)),
              written.end());
}

TEST(TrovexQJDevice, OffersTwoDisplaysOfEightCellsAndTheTempoControllers)
{
    Rig rig;
    EXPECT_EQ(rig.device->GetNumDisplays(), 2);
    EXPECT_EQ(rig.device->GetNumCells(0), 8);
    EXPECT_EQ(rig.device->GetNumCells(1), 8);
    EXPECT_EQ(rig.device->GetTempoMSBNum(), 94);
    // The same controller, 95 or 0x5F, carries the tempo event 0x1008 in the outgoing table.
    EXPECT_EQ(rig.device->GetTempoLSBNum(), 95);
    EXPECT_TRUE(rig.device->HasDeviceSetupView());
    // Valid displays are 0 and 1, so index 2 is the first one out of range. Both the write and the
    // read must cope with it.
    rig.device->SetDisplayText("elsewhere", 2, 0, 0);
    EXPECT_EQ(rig.device->GetDisplayText(2, 0), "") << "a display it does not have takes nothing";
}
