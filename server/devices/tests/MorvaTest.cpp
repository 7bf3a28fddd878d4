// The grid controller's driver: its table in both directions, the mode reports and the
// User-and-View switch, the LED colours, the mapping page, the home screen and the
// browser, on in-memory ports in the device list of the real application.
#include "server/devices/tests/ModelTestSupport.h"

#include "server/devices/MorvaClass.h"
#include "server/devices/morva/Morva.h"
#include "server/devices/morva/MorvaBrowserInterface.h"
#include "server/devices/morva/MorvaInterface.h"
#include "server/interfaces/ControlRow.h"
#include "server/maps/Mapping.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelTest;

namespace {

struct GridRig : Rig {
    GridRig() : Rig(Rig::Of<MorvaClass>) {}
    // The cast inside As() is to a reference, so a device of another type throws std::bad_cast
    // instead of giving a null pointer.
    MorvaQuorvelDevice& Grid() const { return As<MorvaQuorvelDevice>(); }
};

// The client must already have a mapping on the device, because the pointer is used unchecked and
// the cast is not verified at run time.
MorvaInterface& InterfaceOf(const Rig& rig, const Client& client)
{
    return static_cast<MorvaInterface&>(*rig.device->GetMapping(client.get())->GetInterface());
}

} // namespace

// Table --------------------------------------------------------------------------------

TEST(MorvaTable, TranslatesIncomingMessages)
{
    GridRig rig;
    const MorvaControlTable table(rig.Grid());
    // A note carries the row in its high digit and the column in its low one, and pad = row * 8 +
    // column: 0x12 is row 1, column 2, so 10 or A. With bit 3 set the code is 0x40 + row instead,
    // so 0x78 gives 47. Values are divided by 127, and the function buttons then turn them round,
    // so a raw 00 arrives as 1.
    ExpectIncoming(table, {
                              {{0x90, 0x00, 0x7F}, "0 1 k2", "the top-left pad"},
                              {{0x90, 0x77, 0x7F}, "3F 1 k2", "the bottom-right pad"},
                              {{0x90, 0x12, 0x00}, "A 0 k2", "row 1, column 2 released"},
                              {{0x90, 0x78, 0x7F}, "47 1 k2", "note 120: the column button of row 7"},
                              {{0x90, 0x79, 0x7F}, "79 1 k2", "note 121 is past the grid: itself"},
                              {{0x90, 0x08, 0x7F}, "40 1 k2", "the column button of row 0"},
                              {{0x90, 0x09, 0x7F}, "40 1 k2", "bit 3 set is a column button too"},
                              {{0x80, 0x11, 0x40}, "9 0.5039 k2", "any other status counts as a note"},
                              {{0xB0, 0x10, 0x05}, "49 0.03937 k2", "the mode report"},
                              {{0xB0, 0x68, 0x00}, "100E 1 k2", "learn let go: function buttons arrive inverted"},
                              {{0xB0, 0x6A, 0x7F}, "100A 0 k2", "page up pressed"},
                              {{0xB0, 0x6B, 0x00}, "100B 1 k2", "page down"},
                              {{0xB0, 0x6C, 0x00}, "1013 1 k2", "group Inst."},
                              {{0xB0, 0x6D, 0x00}, "1012 1 k2", "group FX"},
                              {{0xB0, 0x6F, 0x00}, "1014 1 k2", "group Mixer"},
                              {{0xB0, 0x14, 0x40}, "14 0.5039 k2", "another controller is itself"},
                          });
}

TEST(MorvaTable, TranslatesOutgoingEvents)
{
    GridRig rig;
    const MorvaControlTable table(rig.Grid());
    // The way back from the incoming table: pad 9 is row 1, column 1 and becomes note 0x11, and
    // codes from 64 on become the row with low digit 8, so 71 is 0x78. For pads the value itself
    // is the colour, 55 being 0x37. A function LED knows two states, which is why view at 3 sends
    // the same 34 as page up at 1.
    ExpectOutgoing(table, {
                              {9, 55.0f, "90 11 37", "pad 9 (row 1, column 1) as a note with its colour"},
                              {63, 7.0f, "90 77 07", "the last pad"},
                              {64, 5.0f, "90 08 05", "the column button of row 0"},
                              {71, 4.0f, "90 78 04", "the column button of row 7"},
                              {QUORVEL_PAGE_UP, 1.0f, "B0 6A 34", "a lit function LED is 52"},
                              {QUORVEL_PAGE_UP, 0.0f, "B0 6A 04", "a dark one is 4"},
                              {QUORVEL_VIEW, 3.0f, "B0 69 34", "view"},
                              {QUORVEL_GROUP_USER, 0.0f, "B0 6E 04", "group User"},
                              {QUORVEL_LEARN, 1.0f, "B0 68 34", "learn"},
                              {QUORVEL_CLOSING, 5.0f, "B0 00 00", "closing clears the hardware"},
                              {QUORVEL_STOP, 1.0f, "B0 70 01", "a code without a button: controller 112"},
                          });
}

TEST(MorvaTable, UserHeldWithViewSwitchesTheModeAndEatsViewAndTheNextUser)
{
    GridRig rig;
    const MorvaControlTable table(rig.Grid());
    // Takes what the device wrote while it was opened, so that the checks below see just the
    // messages of the switch.
    rig.Written();
    const auto in = [&](int cc, int v) { return Describe(table.Translate(MIDI::Event{0xB0, cc, v, 3})); };
    // This value comes back in the switch further down, where online the table writes B0 10 05.
    EXPECT_EQ(in(0x10, 0x05), "49 0.03937 k2") << "the hardware's mode 5 is remembered";
    EXPECT_EQ(in(0x6E, 0x7F), "1011 0 k2") << "User goes down (raw not 0) and passes";
    // The eaten events come out with code 1001 in place of their own, while the value is still the
    // inverted one.
    EXPECT_EQ(in(0x69, 0x00), "1001 1 k2") << "a View that is not 0 after inverting is eaten";
    EXPECT_TRUE(rig.Written().empty());
    EXPECT_EQ(in(0x69, 0x7F), "1001 0 k2") << "View at 0 switches and is eaten";
    EXPECT_EQ(rig.Written(), (Lines{"B0 00 00", "B0 10 05"})) << "online: into the hardware's own mode";
    // This is the release of the User button that took part in the switch. Passing it on would
    // give the rest of the program a release belonging to a gesture already used up.
    EXPECT_EQ(in(0x6E, 0x00), "1001 1 k2") << "the next User is eaten";
    EXPECT_EQ(in(0x6E, 0x00), "1011 1 k2") << "and only that one";
    EXPECT_EQ(in(0x69, 0x7F), "1010 0 k2") << "without User held, View passes";

    rig.device->ChangeOnline(false);
    // The results are not checked here, since the same gesture was followed step by step above;
    // what differs offline is the mode written, 00 instead of the remembered 05.
    in(0x6E, 0x7F);
    in(0x69, 0x7F);
    EXPECT_EQ(rig.Written(), Lines{"B0 10 00"}) << "offline: back to this system's pages";
}

TEST(MorvaDevice, ButtonLEDColours)
{
    GridRig rig;
    const struct {
        float value;
        int led;
    } cases[] = {{2.0f, 55}, {1.5f, 55}, {1.0f, 7}, {0.5f, 7}, {0.0f, 5}, {-1.0f, 4}, {NAN, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(rig.Grid().ButtonLEDValue(c.value), c.led) << c.value;
}

// Device -------------------------------------------------------------------------------

TEST(MorvaDevice, AsksForTheModeAndFollowsTheModeReports)
{
    GridRig rig;
    EXPECT_EQ(rig.ports.output->Messages().front(), "B0 00 10") << "the first message asks for the mode";
    rig.Written();

    // Mode 0 in the report brings the device online and another mode takes it offline. The two
    // messages compared below have to come first, ahead of whatever the page then draws.
    rig.Inject({0xB0, 0x10, 0x00});
    rig.Tick();
    EXPECT_TRUE(rig.device->IsOnline());
    const Lines online = rig.Written();
    ASSERT_GE(online.size(), 2u);
    EXPECT_EQ(Lines(online.begin(), online.begin() + 2), (Lines{"B0 00 01", "B0 00 00"}));

    rig.Inject({0xB0, 0x10, 0x05});
    rig.Tick();
    EXPECT_FALSE(rig.device->IsOnline()) << "the hardware is in its own mode";
    rig.Written();
    // One event is queued for output and one arrives as input, so the silence afterwards covers
    // both ways in which the driver could write while offline.
    rig.device->PostOutputEvent({3, 55.0f, QuorvelEvent::ABSOLUTE, 0});
    rig.Inject({0xB0, 0x68, 0x00});  // learn let go: swallowed
    rig.Run(50);
    EXPECT_TRUE(rig.Written().empty()) << "neither queued output nor the input's answers go out";
    EXPECT_FALSE(rig.device->GetCurrentUI() && rig.device->GetFocusedClient());

    // This write does not pass through the output queue, which is why it gets out although the
    // device is offline.
    rig.Grid().WillShutdown();
    EXPECT_EQ(rig.Written(), Lines{"B0 00 00"}) << "writes at once still go out";

    rig.Inject({0xB0, 0x10, 0x00});
    rig.Tick();
    EXPECT_TRUE(rig.device->IsOnline());
    EXPECT_TRUE(Has(rig.Written(), "B0 00 01"));
}

TEST(MorvaDevice, ClosingClearsTheHardware)
{
    GridRig rig;
    rig.Written();
    rig.device->Close(true);
    const Lines closing = rig.Written();
    EXPECT_TRUE(Has(closing, "B0 00 00"));
    // Controller 0x70 is what the table sends for a code without a button of its own, so a message
    // starting this way would be an event the hardware has no place for.
    for (const std::string& line : closing)
        EXPECT_NE(line.substr(0, 5), "B0 70") << "the dial event never goes out";
}

// Mapping page -------------------------------------------------------------------------

TEST(MorvaMapping, EveryParameterOnItsOwnPositionAndPadsDriveThem)
{
    Client client(Parameters(80));
    GridRig rig;
    rig.device->Quorvel(client.get(), true);
    rig.Tick();
    MorvaInterface& ui = InterfaceOf(rig, client);
    // A page is the 64 pads plus the 8 column buttons, in 9 rows of 8. The 80 parameters therefore
    // fill one page and put 8 on a second.
    EXPECT_EQ(ui.GetPageSize(), 72);
    EXPECT_EQ(ui.GetNumRows(), 9);
    EXPECT_EQ(ui.GetNumPages(), 2);
    const Mapping& map = *rig.device->GetMapping(client.get());
    // The indices cover the edges: 63 and 64 lie on either side of the step from pads to column
    // buttons, 71 and 72 on either side of the page break.
    for (int p : {0, 9, 63, 64, 71, 72, 79})
        EXPECT_EQ(map.GetControl(p).GetParamIndex(), p) << p;

    rig.device->RefreshCurrentUI();
    rig.Tick();
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 6A 04")) << "page up dark on the first page";
    EXPECT_TRUE(Has(written, "B0 6B 34")) << "page down lit: a second page lies after";

    // Takes the requests made so far, so that the search below finds those caused by the pad.
    client.Requests();
    rig.Inject({0x90, 0x12, 0x7F});  // pad 10
    rig.Tick();
    rig.Inject({0x90, 0x12, 0x00});
    rig.Tick();
    bool sent = false;
    // Other requests may be among them, so the test looks for one with index 10 and does not fix
    // their number or order.
    for (const ParamRequest& request : client.Requests())
        sent = sent || request.index == 10;
    EXPECT_TRUE(sent) << "the pad set its parameter";
}

TEST(MorvaMapping, PadLEDsFollowTheirParameters)
{
    Client client(Parameters(8));
    GridRig rig;
    rig.device->Quorvel(client.get(), true);
    rig.Tick();
    rig.device->RefreshCurrentUI();
    rig.Tick();
    const Lines first = rig.Written();
    // The last byte is the colour ButtonLEDValue() gives: 05 for a value of 0 and 04 for a
    // negative one. The eight parameters take pads 0 to 7, so note 0x10, pad 8, is the first
    // without one.
    EXPECT_TRUE(Has(first, "90 00 05")) << "a bound pad that is off";
    EXPECT_TRUE(Has(first, "90 10 04")) << "pad 8 has no parameter";
    client.ReportAndLearn(0, 1.0f);
    rig.Run(20);
    EXPECT_TRUE(Has(rig.Written(), "90 00 07")) << "the pad lights as its parameter turns on";
}

TEST(MorvaMapping, TheOnScreenLayout)
{
    Client client(Parameters(8));
    GridRig rig;
    ControlsRootView view;
    // No call gives the client control here: its mapping and interface already exist once the rig
    // is open.
    InterfaceOf(rig, client).BuildLayout(view);
    const auto& placed = view.GetControls();
    // The layout shows the whole grid, although the client has parameters for just 8 of the 72
    // positions.
    ASSERT_EQ(placed.size(), 72u);
    EXPECT_EQ(placed[0].type, CONTROL_GRID_PAD);
    // Pad 9 is one column right and one row down from the first pad at 0.02, 0.1, so it checks
    // both spacings at once. Index 71 is the column button of row 7 and lies seven row steps down.
    EXPECT_DOUBLE_EQ(placed[9].x, 0.02 + 0.10694444444444444);
    EXPECT_DOUBLE_EQ(placed[9].y, 0.1 + 0.05524285714285714);
    EXPECT_EQ(placed[64].type, CONTROL_GRID_BUTTON);
    EXPECT_DOUBLE_EQ(placed[71].x, 0.8755555555555555);
    EXPECT_DOUBLE_EQ(placed[71].y, 0.1 + 7 * 0.05524285714285714);
    EXPECT_DOUBLE_EQ(placed[71].w, 0.10644444444444444);
    EXPECT_DOUBLE_EQ(placed[71].h, 0.06842857142857142);
}

// Browser ------------------------------------------------------------------------------

TEST(MorvaBrowser, PadsOfTheUpperLeftBlockSelectCells)
{
    const Bytes fxGroup{0xB0, 0x6D, 0x00};
    // The browser uses the upper-left 4 by 4 pads, with cell = row * 4 + column: note 0x11 gives 1
    // * 4 + 1 = 5 and note 0x32 gives 3 * 4 + 2 = 14. The clients are placed in those two cells.
    // The group button's value 00 is turned into 1 by the table, which is why it opens the
    // browser.
    ExpectBrowserSelection(Rig::Of<MorvaClass>, 5, 14, fxGroup,
                           {
                               {{0x90, 0x11, 0x7F}, Focus::First, "pad 9 (row 1, column 1) is cell 5"},
                               {{0x90, 0x32, 0x7F}, Focus::Second, "pad 26 (row 3, column 2) is cell 14"},
                               {{0x90, 0x11, 0x00}, Focus::Browser, "a release selects nothing"},
                               {{0x90, 0x15, 0x7F}, Focus::Browser, "column 5 is outside the block"},
                           });
}

TEST(MorvaBrowser, LightsOccupiedCellsAndTheFocusedOneBrighter)
{
    Client first, second;
    GridRig rig;
    rig.device->SetMappingBrowserHint(IndexOf(first), 0);
    rig.device->SetMappingBrowserHint(IndexOf(second), 5);
    // The second client must have control before the browser opens, since its cell is to be lit
    // differently from that of the first.
    rig.device->Quorvel(second.get(), true);
    rig.Run(100);
    rig.Written();
    rig.Inject({0xB0, 0x6D, 0x00});
    rig.Tick();
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "90 00 01")) << "cell 0 holds a client";
    EXPECT_TRUE(Has(written, "90 11 03")) << "cell 5 holds the controlled client";
    EXPECT_TRUE(Has(written, "90 01 00")) << "cell 1 is empty";

    // The layout is checked on a browser made here directly, apart from the one the device is
    // showing.
    MorvaBrowserInterface browser(*rig.device, Server());
    BrowserView view;
    browser.BuildLayout(view);
    const auto& cells = view.GetCells();
    ASSERT_EQ(cells.size(), 16u);
    // Cell 6 is row 1, column 2 of the 4 by 4 grid. Rows are 0.11 apart, so row 1 at 0.21 puts row
    // 3, with cell 15, at 0.43.
    EXPECT_DOUBLE_EQ(cells[6].x, 0.28 + 2 * 0.11);
    EXPECT_DOUBLE_EQ(cells[6].y, 0.21);
    EXPECT_DOUBLE_EQ(cells[15].y, 0.43);
    EXPECT_DOUBLE_EQ(cells[15].w, 0.11);
}
