// The interfaces of the first-generation QJ controllers on the real device: the home
// screen, the mapping interface with its name timer, row selects and row switching, the
// menu row, the on-screen layouts, and the browser's cells.
#include "server/devices/tests/TrovexTestSupport.h"

#include "midi/DisplayText.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/TrovexQJBrowserInterface.h"
#include "server/devices/TrovexQJDefaultInterface.h"
#include "server/devices/TrovexQJInterface.h"
#include "server/interfaces/BrowserInterface.h"
#include "server/interfaces/ControlRow.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"
#include "server/view/ViewWindow.h"
#include "server/view/controls/EditControl.h"
#include "server/view/widgets/EditableText.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace TrovexTest;

namespace {

// Only trailing blanks go; leading ones stay, so a centred text keeps its position. A text of
// blanks ends up empty, and the empty check must come first because back() on an empty string is
// undefined.
std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Compares whole messages, not parts of them, so the expected line has to be complete.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

Client::Setup Parameters(int count)
{
    Client::Setup setup;
    setup.parameters = count;
    return setup;
}

// The position in the server's list is what SetMappingBrowserHint is given for a client. It is
// looked up by id on each call, and a client that isn't listed gives -1.
int IndexOf(const Client& client)
{
    const std::vector<ClientInfo> clients = Server().GetAllClientInfo();
    for (std::size_t i = 0; i < clients.size(); ++i)
        if (clients[i].id == client.id)
            return int(i);
    return -1;
}

// The client has the device when the interface now showing is the very object its mapping owns a
// pointer to. A client without a mapping gives false instead of a null access.
bool Controls(const Rig& rig, const Client& client)
{
    const Mapping* map = rig.device->GetMapping(client.get());
    return map && rig.device->GetCurrentUI() == map->GetInterface();
}

// Unlike Controls, this doesn't check for a missing mapping, so call it only for a client the
// device has taken up.
TrovexQJInterface& InterfaceOf(const Rig& rig, const Client& client)
{
    return static_cast<TrovexQJInterface&>(*rig.device->GetMapping(client.get())->GetInterface());
}

} // namespace

// Home screen ---------------------------------------------------------------------------

TEST(TrovexQJHome, ShowsTheViewButtonTheGroupsAndTheAboutTexts)
{
    Rig rig;
    rig.Run(50);
    // Nine blanks leave the first column empty; the View button's text is 8 wide and the group
    // names follow directly. The lower line is built the same way, so the two stay aligned.
    const std::string groups = std::string(9, ' ') + "  View  " + TrovexQJDefaultInterface::GROUPS_TOP;
    EXPECT_EQ(rig.Text(1, 0), groups);
    EXPECT_EQ(rig.Text(1, 1), std::string(9, ' ') + " Closed " + TrovexQJDefaultInterface::GROUPS_BOTTOM);
    QuorvelAppImpl& app = App();
    // The expected text is centred over the full 72 characters and then trimmed at the end,
    // because Text gives a line without its trailing blanks.
    EXPECT_EQ(rig.Text(0, 0), Trimmed(CentreOnDisplay(app.GetAboutTitle(), 72)));
    EXPECT_EQ(rig.Text(0, 1), Trimmed(CentreOnDisplay(app.GetAboutClients() + " | " + app.GetAboutReWire(), 72)));
    rig.Run(50);
    const std::vector<std::string> written = rig.Written();
    // What is sent is the full line, so the blanks are put back up to 72. The right display is
    // number 2 in the message but 1 in Text.
    EXPECT_TRUE(Has(written, TextMessage(2, 0, groups + std::string(72 - groups.size(), ' '))))
        << "the whole top line of the right display at its first refresh";
    // The record was emptied by the Written call above, so the LED message must come from this
    // refresh.
    rig.device->RefreshUI();
    rig.Tick();
    EXPECT_TRUE(Has(rig.Written(), "BF 57 01")) << "the menu's row-select LED is lit";
}

// Mapping interface ---------------------------------------------------------------------

TEST(TrovexQJMapping, ShowsNameAndPresetForASecondThenTheSelectedRows)
{
    // With 24 parameters the encoders hold 0 to 7, the pots 8 to 15 and the sliders 16 to 23,
    // which is why Param 16 is looked for on the right display.
    Client client(Parameters(24));
    Rig rig;
    ASSERT_TRUE(Controls(rig, client));
    const std::string name = rig.device->GetMapping(client.get())->GetNameDisplayString();
    EXPECT_EQ(rig.Text(0, 0), Trimmed(name));
    EXPECT_EQ(rig.Text(1, 0), "") << "the right display is cleared";

    // A change within the second does not overwrite the name and preset lines.
    client.ReportAndLearn(0, 0.5f);
    rig.Run(900);
    EXPECT_EQ(rig.Text(0, 0), Trimmed(name));
    EXPECT_EQ(rig.Text(0, 1), "");

    // 900 + 150 = 1050 ms, just past the second for which the name stands.
    rig.Run(150);
    EXPECT_EQ(rig.Text(0, 0).substr(0, 8), "Param 0 ") << "the encoders, row select 81";
    EXPECT_NE(rig.Text(0, 1), "") << "with their values";
    EXPECT_NE(rig.Text(1, 0).find("Param 16"), std::string::npos) << "the sliders, row select 85";
}

TEST(TrovexQJMapping, TheNameLineGoesOutAtOnceThoughTheNextTickIsLongerThanItsSecond)
{
    Client client(Parameters(24));
    Rig rig;
    // A single tick of 1500 ms covers the name's whole second. The name has to be sent before that
    // time is counted off, or the unit would never show it.
    rig.Tick(1500);
    const std::string name = Trimmed(rig.device->GetMapping(client.get())->GetNameDisplayString());
    // By now the display holds the rows, so the name can only be found among the messages sent.
    // These are hexadecimal text, so the name is turned into the same form; trimming it makes the
    // padding irrelevant.
    const std::string hex = Testing::Hex(Bytes(name.begin(), name.end()));
    const std::vector<std::string> written = rig.Written();
    EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                            [&](const std::string& message) { return message.find(hex) != std::string::npos; }))
        << name;
    EXPECT_EQ(rig.Text(0, 0).substr(0, 8), "Param 0 ") << "the rows after the second";
}

TEST(TrovexQJMapping, TheNameTimeoutShowsTheRowsTheHardwareSelected)
{
    // Each case sends one row-select message, 0x50 to 0x57 being 80 to 87, and names the display
    // and the text to look for. The button rows follow the sliders in the parameter order, at 24,
    // 32 and 40, so 48 parameters reach to the end of the third.
    struct Case {
        Bytes select;
        int display;
        const char* shown;
        const char* behaviour;
    } cases[] = {
        {{0xBF, 0x53, 0x00}, 0, "Param 8", "83 released during the name: the pots on the left"},
        {{0xBF, 0x50, 0x00}, 0, "Param 24", "80: the first button row"},
        {{0xBF, 0x52, 0x00}, 0, "Param 32", "82: the second button row"},
        {{0xBF, 0x56, 0x00}, 1, "Param 40", "86: the third button row on the right"},
        {{0xBF, 0x57, 0x00}, 1, "Learn", "87: the menu on the right"},
    };
    for (const Case& c : cases) {
        Client client(Parameters(48));
        Rig rig;
        // The selection arrives while the name still stands, so it has to be remembered until the
        // timeout instead of being drawn at once.
        rig.Inject(c.select);
        rig.Run(1100);
        EXPECT_NE(rig.Text(c.display, 0).find(c.shown), std::string::npos)
            << c.behaviour << ": " << rig.Text(c.display, 0);
    }
}

TEST(TrovexQJMapping, ARowThatMovesTakesTheDisplayUnlessAnotherTookItWithin200ms)
{
    // A row's first parameter identifies it: pot 0x08 is Param 8, button 0x18 is Param 24. The
    // pads are recognised by a message in place of a parameter name. In the cases with two moves
    // the earlier one wins.
    struct Case {
        std::vector<Bytes> moves;  // 10 ms apart
        const char* shown;
        const char* behaviour;
    } cases[] = {
        {{{0xBF, 0x08, 0x40}}, "Param 8", "a pot moved: the pots take the left display"},
        {{{0xBF, 0x18, 0x7F}}, "Param 24", "a button pressed: its row takes it"},
        {{{0xBF, 0x08, 0x40}, {0xBF, 0x18, 0x7F}}, "Param 8", "a button 10 ms after a pot: the pots keep it"},
        {{{0x9F, 0x24, 0x40}, {0xBF, 0x08, 0x40}}, "any active controls", "a pot 10 ms after a pad: the pads keep it"},
    };
    for (const Case& c : cases) {
        Client client(Parameters(56));
        Rig rig;
        // The name has to be gone first; otherwise its own timeout would change the display during
        // the measurement.
        rig.Run(1100);
        ASSERT_EQ(rig.Text(0, 0).substr(0, 8), "Param 0 ") << "the encoders after the name";
        for (const Bytes& move : c.moves) {
            rig.Inject(move);
            rig.Run(10);
        }
        // With the 10 ms run after the move this makes 160 ms since a single move, or 170 since
        // the first of two, both short of 200. The next 100 ms bring them to 260 and 270.
        rig.Run(150);
        EXPECT_EQ(rig.Text(0, 0).substr(0, 8), "Param 0 ") << c.behaviour << ": not before 200 ms";
        rig.Run(100);
        EXPECT_NE(rig.Text(0, 0).find(c.shown), std::string::npos) << c.behaviour << ": " << rig.Text(0, 0);
    }
}

// What the unit and the client were sent in each 5 ms of a scenario that touches every
// rhythm of the tick: the name line's second, a row claiming the display 200 ms after
// its control moved, the two displays' refreshes in turn, pick-up and its catching
// again a second after the last movement. The server thread ticks early when input
// arrives; split lists the elapsed milliseconds of the ticks in each 5 ms.
namespace {

// Plays the scenario with the given ticks and returns one string per 5 ms, 640 for its 3200 ms.
// The numbers in split must add up to 5, or the runs would drift apart and their windows could not
// be compared.
std::vector<std::string> TimedTranscript(const std::vector<int>& split)
{
    // Declared first, the clock is destroyed last and so outlives the client and the rig.
    Testing::FakeClock clock;
    // Pick-up is a setting of the whole application, so it is switched off again before the
    // function returns.
    App().SetPickup(true);
    Client client(Parameters(56));
    Rig rig;
    std::vector<std::string> windows;
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 5) {
            std::string window;
            // Clock and tick advance by the same amount, so code that reads the time and code that
            // adds up elapsed milliseconds agree. Output is gathered only after the last tick of
            // the window, so the tick inside it that caused a message makes no difference.
            for (const int elapsed : split) {
                clock.AdvanceMs(elapsed);
                rig.Tick(elapsed);
            }
            for (const std::string& message : rig.Written())
                window += message + "; ";
            for (const ParamRequest& request : client.Requests())
                window += "request " + std::to_string(request.index) + " " + std::to_string(request.value) + "; ";
            windows.push_back(window);
        }
    };
    // The host's value of 0.5 is what the pot must cross: 0x10 is 16 / 127, about 0.13 and below
    // it, while 0x60 is 96 / 127, about 0.76 and above.
    client.Report(8, 0.5f);
    run(1100);
    rig.Inject({0xBF, 0x08, 0x10});  // below the value: held
    run(50);
    rig.Inject({0xBF, 0x08, 0x60});  // across it: sent, and the pots claim the display
    run(300);
    client.Report(8, 0.9f);  // the host, within the second after the movement
    run(500);
    // This comes 300 + 500 = 800 ms after the last movement, still within its second, so the
    // release is due a second from here and falls in the next 1100 ms.
    rig.Inject({0xBF, 0x08, 0x62});
    run(1100);  // the release, a second after the last movement
    client.Report(8, 0.2f);  // the host, more than a second after it
    run(50);
    // The release is past and the host has moved the value to 0.2, so this movement meets pick-up
    // afresh: 0x64 is about 0.79, above the value.
    rig.Inject({0xBF, 0x08, 0x64});
    run(100);
    App().SetPickup(false);
    return windows;
}

} // namespace

TEST(TrovexQJMapping, EarlyTicksChangeNoTimingOfTheDisplaysRowsOrPickup)
{
    const std::vector<std::string> regular = TimedTranscript({5});
    std::size_t written = 0, requests = 0;
    // Counts the windows with any output and those with a request for parameter 8. Without these
    // minimums two empty transcripts would compare equal and the test would prove nothing.
    for (const std::string& window : regular) {
        written += !window.empty();
        requests += window.find("request 8") != std::string::npos;
    }
    ASSERT_GE(written, 8u) << "the name, the rows after its second, the pots' row 200 ms after their move";
    ASSERT_GE(requests, 3u) << "touches, values and the release a second after the last move";
    // Each split adds up to 5 ms. The zeros stand for ticks that come with no time elapsed, which
    // must not advance any timer.
    for (const std::vector<int>& split : {std::vector<int>{1, 0, 1, 3}, {0, 2, 2, 1}, {4, 1}}) {
        // The whole scenario is run again with a new client and rig, so no timer state carries
        // over from the regular run.
        const std::vector<std::string> early = TimedTranscript(split);
        ASSERT_EQ(early.size(), regular.size());
        for (std::size_t i = 0; i < regular.size(); ++i)
            EXPECT_EQ(early[i], regular[i]) << "at " << i * 5 << " ms, ticks of " << split[0] << " ms first";
    }
}

TEST(TrovexQJMapping, TheMenuRowShowsLearnAsTheLearnButtonTogglesIt)
{
    Client client(Parameters(8));
    Rig rig;
    rig.Run(1100);
    // Selects the menu row, 0x57 or 87, for the right display. The Learn button is 0x30, and two
    // presses without a release between them switch it on and off again.
    rig.Inject({0xBF, 0x57, 0x7F});
    rig.Run(20);
    EXPECT_EQ(rig.Text(1, 0).substr(0, 8), "  Learn ");
    EXPECT_EQ(rig.Text(1, 1).substr(0, 8), "   Off  ");
    rig.Inject({0xBF, 0x30, 0x7F});
    rig.Run(20);
    EXPECT_TRUE(InterfaceOf(rig, client).Learn());
    EXPECT_EQ(rig.Text(1, 1).substr(0, 7), "  On   ");
    rig.Inject({0xBF, 0x30, 0x7F});
    rig.Run(20);
    EXPECT_FALSE(InterfaceOf(rig, client).Learn());
    EXPECT_EQ(rig.Text(1, 1).substr(0, 8), "   Off  ");
}

TEST(TrovexQJMapping, RowsOfOneDisplayExcludeEachOtherAndTheMenuIsNoScreenRow)
{
    Client client(Parameters(8));
    Rig rig;
    TrovexQJInterface& ui = InterfaceOf(rig, client);
    // The page counts the controls of the ten screen rows. The menu is row 10, so it can be
    // reached by index but isn't part of GetNumRows; a loop up to that count won't meet it.
    EXPECT_EQ(ui.GetPageSize(), 60);
    EXPECT_EQ(ui.GetNumRows(), 10);
    ASSERT_NE(ui.GetRow(10), nullptr) << "the menu row is still reachable";
    EXPECT_EQ(ui.GetRow(11), nullptr);
    auto* pots = static_cast<ControlRow*>(ui.GetRow(2));
    auto* sliders = static_cast<ControlRow*>(ui.GetRow(5));
    // Rows 0 to 4 share the left display and rows 5 to 10 the right, so the lists have five and
    // six entries and include the row that was asked about.
    EXPECT_EQ(ui.GetConflictingRows(pots).size(), 5u);
    EXPECT_EQ(ui.GetConflictingRows(pots).front(), ui.GetRow(0));
    EXPECT_EQ(ui.GetConflictingRows(sliders).size(), 6u) << "the right rows, the menu with them";
    EXPECT_EQ(ui.GetConflictingRows(sliders).back(), ui.GetRow(10));
}

TEST(TrovexQJMapping, TheOnScreenLayoutPlacesEveryControlAndTheVunoHasNoTouchpad)
{
    for (const bool vuno : {false, true}) {
        Client client(Parameters(8));
        Rig rig(vuno);
        TrovexQJInterface& ui = InterfaceOf(rig, client);
        EXPECT_EQ(ui.GetPageSize(), 60) << "the same rows on both";
        ControlsRootView view;
        ui.BuildLayout(view);
        const auto& placed = view.GetControls();
        // The two touchpad axes make the difference: 60 - 2 = 58. The fixed indexes used below go
        // up to 57 and are therefore valid on both units.
        ASSERT_EQ(placed.size(), vuno ? 58u : 60u);
        const auto touchpad = std::count_if(placed.begin(), placed.end(), [](const ControlsRootView::Placed& p) {
            return p.type == CONTROL_TOUCHPAD_X || p.type == CONTROL_TOUCHPAD_Y;
        });
        EXPECT_EQ(touchpad, vuno ? 0 : 2);
        // The first button row leads, top left; the sliders start the right block.
        EXPECT_EQ(placed[0].row, ui.GetRow(1));
        EXPECT_EQ(placed[0].type, CONTROL_BUTTON);
        EXPECT_DOUBLE_EQ(placed[0].x, 0.02);
        EXPECT_DOUBLE_EQ(placed[0].y, 0.10);
        // Columns are 0.05925 apart and a control is 0.05875 wide, so 0.0005 stays free between
        // neighbours. The left block ends at 0.43475 + 0.05875 = 0.4935 and the sliders start at
        // 0.035 + 0.474 = 0.509.
        EXPECT_DOUBLE_EQ(placed[7].x, 0.02 + 0.05925 * 7);
        EXPECT_EQ(placed[40].row, ui.GetRow(5));
        EXPECT_EQ(placed[40].type, CONTROL_SLIDER);
        EXPECT_DOUBLE_EQ(placed[40].x, 0.035 + 0.05925 * 8);
        EXPECT_EQ(placed[32].type, CONTROL_DRUM_PAD);
        EXPECT_DOUBLE_EQ(placed[32].y, 0.455);
        EXPECT_EQ(placed[56].type, CONTROL_SUSTAIN_PEDAL);
        EXPECT_DOUBLE_EQ(placed[56].x, 0.8645);
        EXPECT_EQ(placed[57].type, CONTROL_EXPRESSION_PEDAL);
        for (const auto& p : placed) {
            EXPECT_DOUBLE_EQ(p.w, 0.05875);
            EXPECT_DOUBLE_EQ(p.h, 0.1175);
        }
    }
}

// A unit plugged in while a client is there takes the client up while it is being added,
// before the device list has it: the view's page built for the client's map then is the
// one the window keeps, and a change of the client before the unit's first tick reaches
// the page's own controls.
TEST(TrovexQJMapping, AUnitAddedWhileAClientIsThereKeepsItsPageWhoseControlsFollowTheClient)
{
    ViewWindow& window = App().GetViewWindow();
    // No page, and past the start-up's first refresh, which leaves none.
    window.SetRootView(nullptr);
    window.Refresh();
    // An effect, which the unit's home screen takes up at once.
    Client::Setup effect = Parameters(8);
    effect.typeName = "FX";
    Client client(effect);
    Testing::TempHomeAndRoot home;
    Ports ports;
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    // The class is given the ports by the test, which keeps them in a local variable while the
    // class itself moves into the device list.
    classes.push_back(std::make_unique<InMemory<TrovexQJClass>>(ports));
    DeviceList::Open(window, std::move(classes));
    DeviceList::UpdateDevices(Server());
    const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
    ASSERT_EQ(devices.size(), 1u);
    // The cast gives null both when the window has no page and when it shows a page of another
    // kind.
    const auto* page = dynamic_cast<ControlsRootView*>(window.GetPage());
    EXPECT_NE(page, nullptr) << "the client's page";
    EXPECT_EQ(window.GetViewingDevice(), devices[0]);

    // Reaches the map's controls, and through the rows whatever they are bound to.
    Quorvel::ParamInfo renamed = client->GetParameter(0).info;
    renamed.SetName("Renamed");
    DeviceList::ClientChangedParamInfo(client.get(), renamed, 0);
    window.ServerThreadUpdate(5);
    ASSERT_NE(page, nullptr);
    // Checked before the page is used again: had the window put another page in its place, the
    // pointer taken earlier might no longer be valid.
    ASSERT_EQ(window.GetPage(), page) << "kept";
    const auto& controls = page->GetEditControls();
    // Looks the control up by its data ID, 0 for the first parameter, because the order on screen
    // differs from the parameter order.
    const auto first =
        std::find_if(controls.begin(), controls.end(), [](const EditControl* c) { return c->GetDataID() == 0; });
    ASSERT_NE(first, controls.end());
    EXPECT_EQ((*first)->GetNameText()->GetCaption(), "Renamed");
    // Closes the list while the ports and the client its devices work with still exist.
    DeviceList::Close();
    MapTest::TakeNotifications();
}

// Browser -------------------------------------------------------------------------------

TEST(TrovexQJBrowser, TheControlUnderACellFocusesItsClient)
{
    // The expected outcome is either one of the two clients in control or the browser still open.
    enum Expect { FIRST, SECOND, BROWSER };
    struct Case {
        Bytes in;
        Expect focused;
        const char* behaviour;
    } cases[] = {
        {{0x8F, 0x27, 0x00}, SECOND, "a drum pad released selects the cell above it"},
        {{0x9F, 0x27, 0x40}, SECOND, "a drum pad hit too"},
        {{0xBF, 0x0B, 0x00}, SECOND, "a pot at any value"},
        {{0xBF, 0x23, 0x7F}, SECOND, "a button of the second row pressed"},
        {{0xBF, 0x23, 0x00}, BROWSER, "but not released"},
        {{0xBF, 0x1B, 0x7F}, FIRST, "a button of the first row: the top line"},
        {{0xBF, 0x03, 0x01}, FIRST, "an encoder: the top line"},
        {{0xBF, 0x13, 0x40}, BROWSER, "a slider selects nothing"},
    };
    for (const Case& c : cases) {
        Client first, second;
        Rig rig;
        // Cells 0 to 7 are the top line and 8 to 15 the lower, so 3 and 11 share the fourth
        // column. The inputs are the fourth control of their rows: encoder 0x03 and button 0x1B
        // lead to 3, while pot 0x0B, button 0x23 and pad 0x27 lead to 8 + 3 = 11.
        rig.device->SetMappingBrowserHint(IndexOf(first), 3);
        rig.device->SetMappingBrowserHint(IndexOf(second), 11);
        rig.Run(1100);
        rig.Inject({0xBF, 0x33, 0x7F});  // the FX group: both clients
        rig.Tick();
        // Makes sure the browser is open before the input arrives, since the cases that expect it
        // to stay open would otherwise mean nothing.
        ASSERT_NE(dynamic_cast<BrowserInterface*>(rig.device->GetCurrentUI()), nullptr) << c.behaviour;
        rig.Inject(c.in);
        rig.Tick();
        // The three checks together show that one outcome holds and the other two don't, so
        // focusing the wrong client fails as well.
        const bool browsing = dynamic_cast<BrowserInterface*>(rig.device->GetCurrentUI()) != nullptr;
        EXPECT_EQ(browsing, c.focused == BROWSER) << c.behaviour;
        EXPECT_EQ(Controls(rig, first), c.focused == FIRST) << c.behaviour;
        EXPECT_EQ(Controls(rig, second), c.focused == SECOND) << c.behaviour;
    }
}

TEST(TrovexQJBrowser, HasSixteenCellsOnTwoLinesOnScreen)
{
    Rig rig;
    // Constructed directly on the device, so the layout can be checked without a client or a group
    // button.
    TrovexQJBrowserInterface browser(*rig.device, Server());
    EXPECT_EQ(browser.GetPageCells(), 16);
    BrowserView view;
    browser.BuildLayout(view);
    const auto& cells = view.GetCells();
    ASSERT_EQ(cells.size(), 16u);
    for (int position = 0; position < 16; ++position) {
        const auto& cell = cells[std::size_t(position)];
        EXPECT_EQ(cell.cell, position);
        // The step is 1.05 times the cell width: 0.111625 * 1.05 = 0.11720625. Position 9 is
        // column 1 of the lower line, with x = 0.15220625 and y = 0.38.
        EXPECT_DOUBLE_EQ(cell.x, 0.035 + 0.11720625 * (position % 8));
        EXPECT_DOUBLE_EQ(cell.y, position < 8 ? 0.15 : 0.38);
        EXPECT_DOUBLE_EQ(cell.w, 0.111625);
        EXPECT_DOUBLE_EQ(cell.h, 0.111625);
    }
}
