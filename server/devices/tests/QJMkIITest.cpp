// The QJ MkII and Vuno MkII driver: its control table both ways; the device on in-memory
// ports (the handshake's extras, the doubled display, row-select and transport LEDs, the
// exposure messages); its mapping interface, home screen and browser.
#include "server/devices/tests/ModelTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/QJMkII.h"
#include "server/devices/QJMkIIBrowserInterface.h"
#include "server/devices/QJMkIIDefaultInterface.h"
#include "server/devices/QJMkIIInterface.h"
#include "server/devices/TrovexClasses.h"
#include "server/interfaces/ControlRow.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ModelTest;

namespace {

struct MkIIRig : Rig {
    explicit MkIIRig(bool vuno = false)
        : Rig(vuno ? Rig::Model(Rig::Of<VunoMkIIClass>) : Rig::Model(Rig::Of<QJMkIIClass>))
    {
    }
    QJMkIIQuorvelDevice& MkII() const { return As<QJMkIIQuorvelDevice>(); }
    std::string Text(int row) const
    {
        std::string text = MkII().GetDisplayText(row);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
};

QuorvelEvent TranslateIn(bool vuno, const Bytes& bytes)
{
    return QJMkIIControlTable(vuno, nullptr).Translate(MIDI::Event{bytes.at(0), bytes.at(1), bytes.at(2), 7});
}

QJMkIIInterface& InterfaceOf(const Rig& rig, const Client& client)
{
    return static_cast<QJMkIIInterface&>(*rig.device->GetMapping(client.get())->GetInterface());
}

const Lines kRowSelectsOff{"B0 50 00", "B0 51 00", "B0 52 00", "B0 53 00",
                           "B0 54 00", "B0 55 00", "B0 56 00", "B0 57 00"};

Lines SharedRow(int litLED)
{
    Lines lines;
    for (int i = 0; i < 8; ++i)
        lines.push_back(Hex({0xB0, std::uint8_t(0x30 + i), std::uint8_t(i == litLED ? 1 : 0)}));
    return lines;
}

Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

// Table -------------------------------------------------------------------------------

TEST(QJMkIITable, TranslatesIncomingMessagesOnEveryChannel)
{
    App().SetAccel(2);
    ExpectIncoming(QJMkIIControlTable(false, nullptr), {
        {{0xB0, 0x48, 0x7F}, "100E 63 k2", "rewind shifted (64 and up) is learn, less 64"},
        {{0xB0, 0x48, 0x01}, "1002 1 k2", "rewind below 64"},
        {{0xB0, 0x4C, 0x05}, "1007 5 k2", "controller 76 is record"},
        {{0xB0, 0x4D, 0x41}, "1014 1 k2", "controller 77 shifted is the Mixer group"},
        {{0xB0, 0x6C, 0x43}, "3 1 k0", "an encoder's touch sensor"},
        {{0xB0, 0x6C, 0x03}, "3 0 k0", "and its release"},
        {{0xB0, 0x6D, 0x45}, "D 1 k0", "a pot's touch sensor"},
        {{0xB0, 0x6E, 0x40}, "10 1 k0", "a slider's touch sensor"},
        {{0xB0, 0x6F, 0x41}, "101C 1 k0", "the other touch sensors count from the scroll wheel"},
        {{0xB0, 0x6F, 0x00}, "101B 0 k0", "and are released below 64"},
        {{0xB0, 0x6F, 0x43}, "1001 0 k2", "a value naming no sensor is not read as the octave reply"},
        {{0xB0, 0x6F, 0x02}, "1001 0 k2", "nor as the transpose reply"},
        {{0xB0, 0x78, 0x01}, "0 1 k2", "encoder steps"},
        {{0xBF, 0x7F, 0x41}, "7 -1 k2", "on channel 16 too, backwards"},
        {{0xB0, 0x66, 0x02}, "101A 2 k2", "the dial"},
        {{0xB0, 0x65, 0x7F}, "1019 127 k2", "the dial's touch"},
        {{0xB0, 0x08, 0x7F}, "8 1 k2", "pots are divided by 127"},
        {{0xB0, 0x17, 0x00}, "17 0 k2", "the last slider"},
        {{0xB0, 0x01, 0x7F}, "44 1 k2", "the modulation wheel is control 68"},
        {{0xB0, 0x40, 0x7F}, "41 1 k2", "sustain is control 65"},
        {{0xB0, 0x41, 0x7F}, "40 1 k2", "expression is control 64"},
        {{0xB0, 0x44, 0x00}, "42 0 k2", "touchpad X is 66"},
        {{0xB0, 0x45, 0x7F}, "43 1 k2", "touchpad Y is 67"},
        {{0xB0, 0x58, 0x7F}, "100A 127 k2", "page up"},
        {{0xB0, 0x5B, 0x7F}, "100D 127 k2", "preset up"},
        {{0xB0, 0x18, 0x7F}, "18 1 k2", "a button is divided by 127"},
        {{0xB0, 0x4F, 0x7F}, "4F 1 k2", "the transport-mode button"},
        {{0xB0, 0x53, 0x7F}, "53 1 k2", "a row select"},
        {{0x90, 0x24, 0x7F}, "38 1 k2", "the first drum pad is control 56"},
        {{0x9A, 0x2B, 0x40}, "3F 0.5039 k2", "the last, on any channel"},
        {{0x85, 0x24, 0x40}, "38 0 k2", "a note off is 0"},
        {{0xE0, 0x00, 0x40}, "1001 0 k2", "pitch bend means nothing"},
    });
    EXPECT_EQ(TranslateIn(false, {0xB0, 0x08, 0x40}).time, 7u) << "results carry the message's time";
}

TEST(QJMkIITable, TheVunoReadsItsCrossfaderTouchFromTheOtherSensors)
{
    struct Case {
        int v;
        const char* event;
    } cases[] = {
        {1, "42 0 k0"}, {65, "42 1 k0"}, {64, "101B 1 k0"}, {0, "101B 0 k0"},
        // Values that name no sensor are ignored, never read as another code.
        {2, "1001 0 k2"}, {66, "1001 0 k2"}, {127, "1001 0 k2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(TranslateIn(true, {0xB0, 0x6F, std::uint8_t(c.v)})), c.event) << "value " << c.v;
    EXPECT_EQ(Describe(TranslateIn(true, {0xB0, 0x6C, 0x43})), "3 1 k0") << "the rest as on the QJ MkII";
}

TEST(QJMkIITable, TranslatesOutgoingEventsToControllersOfChannel1)
{
    ExpectOutgoing(QJMkIIControlTable(false, nullptr), {
        {3, 130.0f, "B0 7B 02", "a ring value with bit 7 set chooses the ring's mode"},
        {3, 5.0f, "B0 73 05", "a plain ring value"},
        {0, 128.0f, "B0 78 00", "the plain ring mode"},
        {7, 160.0f, "B0 7F 20", "the centred ring mode"},
        {30, 0.4f, "B0 1E 00", "a button LED below 1 is off"},
        {30, 90.0f, "B0 1E 01", "a button LED is on as 1"},
        {0x1004, 127.0f, "B0 32 01", "stop's LED is the shared row's third button"},
        {0x1002, 0.0f, "B0 30 00", "rewind's"},
        {0x100E, 1.0f, "B0 48 01", "learn"},
        {0x1010, 1.0f, "B0 49 01", "view"},
        {0x1014, 1.0f, "B0 4D 01", "the Mixer group"},
        {0x100A, 2.0f, "B0 58 02", "page up carries the page"},
        {0x100B, 1.0f, "B0 59 01", "page down"},
        {97, 32.0f, "B0 61 20", "the row-select message"},
        {103, 1.0f, "B0 67 01", "the online LED"},
        {0x101C, 0.0f, "B0 1C 00", "the closing event keeps its low seven bits"},
    });
}

// Device ------------------------------------------------------------------------------

TEST(QJMkIIDevice, GoingOnlineGivesTheWheelToTheTemplateAndLightsTheHardware)
{
    Testing::TempHomeAndRoot home;
    UnitPorts ports;
    AnsweringClock clock(ports);
    QJMkIIClass model;
    QJMkIIQuorvelDevice device(ports.Instance(model), Server(), App().GetViewWindow(), false);
    device.Open();
    ports.output->Clear();
    device.ProcessInput();
    device.UpdateAndOutput(5);
    device.Close(false);
    const Lines written = ports.output->Messages();
    const Lines expected{Maker("03 03 30 00 02 00 01 01 F7"),
                         "B0 4E 00",
                         KeyboardMessage("68 05 03 59 00 01"),
                         KeyboardMessage("68 05 00 4A 00 10"),
                         KeyboardMessage("68 00 43 12 00 02 54 20"),
                         "B0 43 00",
                         "B0 67 01",
                         "B0 67 01",
                         KeyboardMessage("68 05 07 75 00 01")};
    ASSERT_GE(written.size(), expected.size());
    EXPECT_EQ(Lines(written.begin(), written.begin() + long(expected.size())), expected);
}

TEST(QJMkIIDevice, ShowsDisplayZeroOnBothLCDsEveryFourthIdleTick)
{
    MkIIRig rig;
    QJMkIIQuorvelDevice& device = rig.MkII();
    device.ClearDisplays();
    rig.Written();
    for (int tick = 0; tick < 4 && rig.Written().empty(); ++tick)
        device.Idle(5);  // the blank rows go out at the refresh: its phase is known now
    device.SetDisplayText("both", 0, 0, 0);
    device.SetDisplayText("elsewhere", 1, 1, 0);
    EXPECT_EQ(rig.Text(1), "") << "display 1 changes nothing";
    for (int tick = 1; tick <= 3; ++tick)
        device.Idle(5);
    EXPECT_TRUE(rig.Written().empty());
    device.Idle(5);
    EXPECT_EQ(rig.Written(), (Lines{TrovexTest::TextMessage(1, 0, "both"), TrovexTest::TextMessage(2, 0, "both")}))
        << "the left LCD, then the right";
    device.ClearDisplay(1);
    for (int tick = 1; tick <= 4; ++tick)
        device.Idle(5);
    EXPECT_TRUE(rig.Written().empty()) << "clearing display 1 changes nothing";
    device.ClearDisplays();
    EXPECT_EQ(rig.Written(), kRowSelectsOff) << "clearing the displays switches the row selects off at once";
    EXPECT_EQ(rig.Text(0), "");
}

TEST(QJMkIIDevice, ALitRowSelectTellsTheHardwareWhichSideIsShown)
{
    struct Case {
        int code;
        float value;
        Lines written;
        int rowSelect;
        const char* behaviour;
    } cases[] = {
        {83, 1.0f, Join({kRowSelectsOff, {"B0 61 00"}, kRowSelectsOff, SharedRow(-1), {"B0 53 01"}}), 83,
         "a left-hand row: the others off, 0, the shared row again, then the LED"},
        {86, 1.0f, Join({kRowSelectsOff, {"B0 61 20"}, kRowSelectsOff, SharedRow(-1), {"B0 56 01"}}), 86,
         "a right-hand row: 32"},
        {83, 0.0f, {"B0 53 00"}, 81, "a row-select LED going off goes as it is"},
    };
    for (const Case& c : cases) {
        MkIIRig rig;
        rig.Run(100);
        rig.Written();
        rig.device->PostOutputEvent({c.code, c.value, 2, 0});
        rig.Tick();
        EXPECT_EQ(rig.Written(), c.written) << c.behaviour;
        EXPECT_EQ(rig.MkII().GetRowSelect(), c.rowSelect) << c.behaviour;
    }
}

TEST(QJMkIIDevice, TheSharedButtonRowShowsTransportLEDsInTransportMode)
{
    MkIIRig rig;
    rig.Run(100);
    rig.Written();
    rig.device->PostOutputEvent({0x1004, 127.0f, 2, 0});
    rig.device->PostOutputEvent({49, 1.0f, 2, 0});
    rig.Tick();
    EXPECT_EQ(rig.Written(), (Lines{"B0 31 01"})) << "mode off: stop is remembered, the button is sent";

    rig.Inject({0xB0, 0x4F, 0x7F});
    rig.Tick();
    EXPECT_TRUE(rig.MkII().IsTransportMode());
    EXPECT_EQ(rig.Written(), SharedRow(2)) << "mode on: stop's LED, the third of the row, with the other seven";

    rig.device->PostOutputEvent({49, 0.0f, 2, 0});
    rig.device->PostOutputEvent({0x1005, 1.0f, 2, 0});
    rig.Tick();
    EXPECT_EQ(rig.Written(), (Lines{"B0 33 01"})) << "mode on: play is sent, the button remembered";

    rig.Inject({0xB0, 0x4F, 0x00});
    rig.Tick();
    EXPECT_FALSE(rig.MkII().IsTransportMode());
    EXPECT_EQ(rig.Written(), SharedRow(-1)) << "mode off: the buttons' LEDs as last posted";
}

TEST(QJMkIIDevice, ReportsTheSharedRowsTransportsOnlyInTransportMode)
{
    MkIIRig rig;
    QJMkIIQuorvelDevice& device = rig.MkII();
    _Transport transport = TRANSPORT_TEMPO;
    EXPECT_FALSE(device.IsTransportControl(0, transport)) << "mode off";
    device.TransportChanged(true);
    const int expected[] = {TRANSPORT_REWIND, TRANSPORT_FORWARD, TRANSPORT_STOP, TRANSPORT_PLAY,
                            TRANSPORT_LOOP,   TRANSPORT_RECORD,  -1,             -1};
    for (int index = 0; index < 8; ++index) {
        EXPECT_TRUE(device.IsTransportControl(index, transport)) << index;
        EXPECT_EQ(int(transport), expected[index]) << index;
    }
    EXPECT_FALSE(device.IsTransportControl(8, transport));
}

TEST(QJMkIIDevice, ExposesPadsPedalsTouchpadAndWheelToTheTemplateOrTheServer)
{
    struct Case {
        int control;
        bool toTemplate;
        const char* sent;  // empty: nothing
    } cases[] = {
        {64, false, "41 12 00 02 50 20"}, {56, true, "39 12 00 02 54 20"},  {63, false, "40 12 00 02 50 20"},
        {65, true, "42 12 00 02 54 20"},  {66, false, "45 12 00 02 50 20"}, {67, false, "46 12 00 02 50 20"},
        {68, false, "43 12 00 02 50 20"}, {40, true, ""},                    {55, false, ""},
    };
    MkIIRig rig;
    rig.Run(100);
    for (const Case& c : cases) {
        rig.Written();
        rig.MkII().ExposeControl(c.control, c.toTemplate);
        const Lines written = rig.Written();
        if (*c.sent)
            EXPECT_EQ(written, Lines{KeyboardMessage(std::string("68 00 ") + c.sent)}) << c.control;
        else
            EXPECT_TRUE(written.empty()) << c.control;
    }
}

TEST(QJMkIIDevice, ATemplateRequestButtonAsksForItsSetting)
{
    struct Case {
        int v;
        const char* request;
    } cases[] = {{0, "68 04 00 56 00 01"}, {1, "68 04 01 29 00 01"}, {2, "68 04 00 5D 00 01"}, {3, ""}};
    for (const Case& c : cases) {
        MkIIRig rig;
        rig.Run(100);
        rig.Written();
        rig.Inject({0xB0, 0x5C, std::uint8_t(c.v)});
        rig.Tick();
        const Lines written = rig.Written();
        const bool asked = Has(written, KeyboardMessage(c.request));
        EXPECT_EQ(asked, *c.request != 0) << "value " << c.v;
        if (!*c.request) {
            EXPECT_TRUE(std::none_of(written.begin(), written.end(),
                                     [](const std::string& m) { return m.find("68 04") != std::string::npos; }));
        }
    }
}

TEST(QJMkIIDevice, ClosingSendsNoClosingTextButGoesOffline)
{
    MkIIRig rig;
    rig.Run(100);
    rig.Written();
    rig.device->Close(true);
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, Maker("03 03 30 00 02 00 01 00 F7")));
    EXPECT_TRUE(Has(written, "B0 4E 00")) << "the mode LED off, as the handshake does";
    EXPECT_TRUE(std::none_of(written.begin(), written.end(),
                             [](const std::string& m) { return m.find("02 01") != std::string::npos; }))
        << "no display text";
}

// Mapping interface ---------------------------------------------------------------------

TEST(QJMkIIMapping, ActivationLightsThePageLEDsAndPagingUpdatesThem)
{
    Client client(Parameters(100));
    MkIIRig rig;
    ASSERT_GT(InterfaceOf(rig, client).GetNumPages(), 1);
    rig.device->RefreshCurrentUI();
    rig.Tick();
    Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 58 00")) << "page up carries page 0";
    EXPECT_TRUE(Has(written, "B0 59 01")) << "page down lights: a page lies after";
    QJMkIIInterface& ui = InterfaceOf(rig, client);
    while (ui.GetPage() < ui.GetNumPages() - 1) {
        rig.Inject({0xB0, 0x59, 0x7F});
        rig.Tick();
    }
    rig.Inject({0xB0, 0x59, 0x7F});
    rig.Tick();
    written = rig.Written();
    EXPECT_TRUE(Has(written, Hex({0xB0, 0x58, std::uint8_t(ui.GetPage())}))) << "the page number";
    EXPECT_TRUE(Has(written, "B0 59 00")) << "dark on the last page";
}

TEST(QJMkIIMapping, KeyboardRepliesReachTheMap)
{
    Client client(Parameters(8));
    MkIIRig rig;
    const Mapping& map = *rig.device->GetMapping(client.get());
    rig.Inject(KeyboardReply({0x04, 0x01, 0x29, 0x00, 0x01, 0x34}));
    rig.Tick();
    EXPECT_EQ(map.GetReportedKeyboard().transpose, -12 + Keyboard::TRANSPOSE_BIAS) << "transpose -12";
    struct Case {
        int code;
        float value;
        int Keyboard::*field;
        int stored;
    } cases[] = {
        {0x101D, 3.0f, &Keyboard::channel, 3},
        {0x101E, 2.7f, &Keyboard::octave, 2},
        {0x1020, 1.0f, &Keyboard::curve, 1},
        {0x1021, 0.0f, &Keyboard::aftertouch, 1},
        {0x1021, 4.0f, &Keyboard::aftertouch, 0},
    };
    for (const Case& c : cases) {
        rig.device->HandleEvent({c.code, c.value, 2, 0});
        EXPECT_EQ(map.GetReportedKeyboard().*c.field, c.stored) << std::hex << c.code << " " << c.value;
    }
}

TEST(QJMkIIMapping, TheNameTimeoutShowsTheRowTheHardwareSelected)
{
    struct Case {
        int select;  // lit by the interface during the name's second; 0 for none
        int shown;
        const char* behaviour;
    } cases[] = {
        {0, 0, "to begin with the encoders"}, {83, 2, "83: the pots"},      {80, 1, "80: the first button row"},
        {84, 4, "84: the drum pads"},         {85, 5, "85: the sliders"},   {86, 6, "86: the third button row"},
        {87, 7, "87: the last button row"},
    };
    for (const Case& c : cases) {
        Client client(Parameters(69));
        MkIIRig rig;
        QJMkIIInterface& ui = InterfaceOf(rig, client);
        if (c.select)
            rig.device->PostOutputEvent({c.select, 1.0f, 2, 0});
        rig.Run(900);
        EXPECT_EQ(rig.Text(0).find("Param"), std::string::npos) << c.behaviour << ": the name still";
        rig.Run(200);
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(static_cast<ControlRow*>(ui.GetRow(row))->IsActive(), row == c.shown)
                << c.behaviour << ", row " << row;
    }
}

TEST(QJMkIIMapping, ARowSelectPressedShowsItsRowAtOnce)
{
    Client client(Parameters(69));
    MkIIRig rig;
    QJMkIIInterface& ui = InterfaceOf(rig, client);
    rig.Inject({0xB0, 0x53, 0x7F});
    rig.Tick();
    EXPECT_TRUE(static_cast<ControlRow*>(ui.GetRow(2))->IsActive());
    EXPECT_EQ(rig.MkII().GetRowSelect(), 83);
    rig.Run(1100);
    EXPECT_TRUE(static_cast<ControlRow*>(ui.GetRow(2))->IsActive()) << "and the name timeout keeps it";
}

TEST(QJMkIIMapping, RowsAndTheirSharesOfDisplayAndTransport)
{
    for (const bool vuno : {false, true}) {
        Client client(Parameters(8));
        MkIIRig rig(vuno);
        QJMkIIInterface& ui = InterfaceOf(rig, client);
        EXPECT_EQ(ui.GetPageSize(), vuno ? 68 : 69);
        EXPECT_EQ(ui.GetNumRows(), vuno ? 11 : 12);
        ASSERT_NE(ui.GetRow(ui.GetNumRows()), nullptr) << "the menu row is still reachable";
        EXPECT_EQ(ui.GetRow(ui.GetNumRows() + 1), nullptr);
        auto* pots = static_cast<ControlRow*>(ui.GetRow(2));
        EXPECT_EQ(ui.GetConflictingRows(pots).size(), 8u);
        EXPECT_TRUE(ui.GetConflictingRows(static_cast<ControlRow*>(ui.GetRow(9))).empty()) << "a pedal shares nothing";
        _Transport transport = TRANSPORT_TEMPO;
        EXPECT_FALSE(ui.IsTransportControl(ui.GetRow(7), 0, transport)) << "transport mode off";
        rig.MkII().TransportChanged(true);
        EXPECT_TRUE(ui.IsTransportControl(ui.GetRow(7), 3, transport));
        EXPECT_EQ(transport, TRANSPORT_PLAY);
        EXPECT_FALSE(ui.IsTransportControl(ui.GetRow(6), 3, transport)) << "only the last button row";
        int width = 0, height = 0;
        ui.ControlsViewSize(width, height);
        EXPECT_EQ(width, 740);
        EXPECT_EQ(height, 430);
    }
}

TEST(QJMkIIMapping, ControlChangesWithinASecondOfActivationDoNotReachTheRows)
{
    Client client(Parameters(24));
    MkIIRig rig;
    const std::string name = rig.Text(0);
    client.ReportAndLearn(0, 0.5f);
    rig.Run(900);
    EXPECT_EQ(rig.Text(0), name);
    EXPECT_EQ(rig.Text(1).find("Param"), std::string::npos);
}

TEST(QJMkIIMapping, TheOnScreenLayoutsOfBothModels)
{
    for (const bool vuno : {false, true}) {
        Client client(Parameters(8));
        MkIIRig rig(vuno);
        QJMkIIInterface& ui = InterfaceOf(rig, client);
        ControlsRootView view;
        ui.BuildLayout(view);
        const auto& placed = view.GetControls();
        ASSERT_EQ(placed.size(), vuno ? 67u : 69u);
        const auto find = [&](eControlType type) {
            return std::find_if(placed.begin(), placed.end(),
                                [type](const ControlsRootView::Placed& p) { return p.type == type; });
        };
        EXPECT_EQ(placed[0].row, ui.GetRow(1));
        EXPECT_DOUBLE_EQ(placed[0].x, 0.02);
        EXPECT_EQ(placed[8].row, ui.GetRow(0));
        EXPECT_EQ(placed[8].type, CONTROL_ENCODER);
        EXPECT_EQ(placed[40].row, ui.GetRow(5));
        EXPECT_DOUBLE_EQ(placed[40].x, 0.035 + 0.05925 * 8);
        if (vuno) {
            EXPECT_EQ(placed[0].type, CONTROL_BUTTON);
            EXPECT_DOUBLE_EQ(placed[0].y, 0.395);
            ASSERT_NE(find(CONTROL_CROSSFADER), placed.end());
            EXPECT_DOUBLE_EQ(find(CONTROL_CROSSFADER)->x, 0.56825);
            EXPECT_DOUBLE_EQ(find(CONTROL_CROSSFADER)->y, 0.29);
            EXPECT_EQ(find(CONTROL_TOUCHPAD_X), placed.end());
            EXPECT_EQ(find(CONTROL_MOD_WHEEL), placed.end());
            EXPECT_DOUBLE_EQ(find(CONTROL_SUSTAIN_PEDAL)->x, 0.8645);
        } else {
            EXPECT_EQ(placed[0].type, CONTROL_GRID_PAD) << "the buttons are drawn as square pads";
            EXPECT_DOUBLE_EQ(placed[0].y, 0.16);
            EXPECT_EQ(find(CONTROL_CROSSFADER), placed.end());
            ASSERT_NE(find(CONTROL_TOUCHPAD_Y), placed.end());
            EXPECT_EQ(find(CONTROL_TOUCHPAD_Y)->index, 1);
            EXPECT_DOUBLE_EQ(find(CONTROL_TOUCHPAD_X)->x, 0.6126875);
            EXPECT_DOUBLE_EQ(find(CONTROL_MOD_WHEEL)->x, 0.6956375);
            EXPECT_DOUBLE_EQ(find(CONTROL_MOD_WHEEL)->y, 0.415);
            EXPECT_DOUBLE_EQ(find(CONTROL_SUSTAIN_PEDAL)->x, 0.894125);
        }
        for (const auto& p : placed) {
            EXPECT_DOUBLE_EQ(p.w, 0.05875);
            EXPECT_DOUBLE_EQ(p.h, 0.1175);
        }
    }
}

// Home screen and browser -----------------------------------------------------------------

TEST(QJMkIIHome, ShowsTheAboutTextsAndLightsTheModeLED)
{
    MkIIRig rig;
    rig.Written();
    rig.device->RefreshUI();
    rig.Tick();
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 4E 01"));
    EXPECT_TRUE(Has(written, "B0 49 00")) << "view off: the window shows nothing";
    EXPECT_NE(rig.Text(0).find(App().GetAboutTitle()), std::string::npos);
}

TEST(QJMkIIBrowser, DrumPadsSelectTheBottomLineAndTheLEDsShowOccupiedCells)
{
    const Bytes fxGroup{0xB0, 0x4B, 0x43};  // play shifted: both test clients
    ExpectBrowserSelection(Rig::Of<QJMkIIClass>, 3, 12, fxGroup,
                           {
                               {{0x80, 0x28, 0x00}, Focus::Second, "drum pad 60 released selects cell 12"},
                               {{0xB0, 0x7B, 0x01}, Focus::First, "encoder 3"},
                               {{0xB0, 0x1B, 0x7F}, Focus::First, "button 27 pressed"},
                               {{0xB0, 0x24, 0x7F}, Focus::Second, "button 36 pressed"},
                               {{0xB0, 0x24, 0x00}, Focus::Browser, "but not released"},
                               {{0xB0, 0x0C, 0x00}, Focus::Second, "pot 12 at any value"},
                               {{0xB0, 0x13, 0x40}, Focus::Browser, "a slider selects nothing"},
                           });

    Client first, second;
    MkIIRig rig;
    rig.device->SetMappingBrowserHint(IndexOf(first), 3);
    rig.device->SetMappingBrowserHint(IndexOf(second), 12);
    rig.Run(1100);
    rig.Written();
    rig.Inject(fxGroup);
    rig.Tick();
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 73 7F")) << "encoder 3's ring";
    EXPECT_TRUE(Has(written, "B0 1B 01")) << "button 27";
    EXPECT_TRUE(Has(written, "B0 24 01")) << "button 36, for cell 12";
    EXPECT_TRUE(Has(written, "B0 72 00")) << "encoder 2's ring: an empty cell";

    QJMkIIBrowserInterface browser(*rig.device, Server());
    EXPECT_EQ(browser.GetPageCells(), 16);
    BrowserView view;
    browser.BuildLayout(view);
    ASSERT_EQ(view.GetCells().size(), 16u);
    EXPECT_DOUBLE_EQ(view.GetCells()[9].x, 0.035 + 0.11720625);
    EXPECT_DOUBLE_EQ(view.GetCells()[9].y, 0.38);
}
