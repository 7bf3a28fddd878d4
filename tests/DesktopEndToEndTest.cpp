// The view on a desktop with the whole system in processes of their own: an X server of
// the test's own (Xvfb), a private JACK server, the real server, the simulated controller
// and a focused test client. The controller's "view" button shows the view as a window
// of the device's name and the model's size, and the same press hides it; the toolbar's
// "Save As" and "Load" ask through the desktop's file chooser and act on the file the
// user named there, the page's group menu sets the map's group, and a client picked in
// the browser page is the one the controller shows. The hardware page of
// the preferences opens a keyboard's setup page in the view, whose menus and buttons,
// clicked in the window, reach the simulated unit. A unit with old firmware shows the
// update wizard, whose pictures load and whose "Next" and "Update OS" clicks walk it
// through the update. A Kestrum's faders in MIDI/Ableton mode show their offline page,
// reached from the encoders' page, whose picture of the encoders (clicked, or Return)
// leads back there; the keyboard's mode buttons turn the shown page; the encoders in
// that mode too show their own offline page. A pop-up menu opens with its current value
// in view. The preferences' help menu shows the hidden view at its start-up page, and
// the first QJ's setup page asks before it restores the factory settings, doing so only
// on "Yes". A view the user minimised comes back when a client is chosen in the status
// menu.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "testing/MinimisingWindowManager.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "testing/WidgetMap.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <cairo.h>
#include <gio/gio.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using namespace EndToEnd;

namespace {

// The titles of the shown windows with one (notification panels have none).
std::vector<std::string> Titled(Testing::XServer& x)
{
    std::vector<std::string> titles;
    for (const std::string& title : x.ShownTitles())
        if (!title.empty())
            titles.push_back(title);
    return titles;
}

// The titled windows from the bottom up, for a failure's report.
std::string Listed(const std::vector<std::string>& titles)
{
    std::string text = "windows from the bottom up:";
    for (const std::string& title : titles)
        text += " \"" + title + "\"";
    return text + "\n";
}

// Those titles once fn holds for them, or after the watchdog.
std::vector<std::string> WaitForTitles(Testing::XServer& x, const std::function<bool(const std::vector<std::string>&)>& fn)
{
    std::vector<std::string> titles;
    Testing::WaitUntil([&] { return fn(titles = Titled(x)); }, std::chrono::seconds(30), std::chrono::milliseconds(20));
    return titles;
}

// Whether the shown window of that title comes in front of every other (the tree lists
// them from the bottom up) before the watchdog.
bool InFront(Testing::XServer& x, const std::string& title)
{
    const std::vector<std::string> titles =
        WaitForTitles(x, [&](const auto& t) { return !t.empty() && t.back() == title; });
    return !titles.empty() && titles.back() == title;
}

// In the file chooser of that title, once shown over the middle of the window below it
// (with no window manager too): the path typed into its name field, then Return; done
// once the chooser has gone, so that the next click lands on the window below.
::testing::AssertionResult AnswerFileChooser(Testing::XServer& x, const std::string& title, const std::string& path,
                                             Testing::XServer::Box below)
{
    const unsigned long dialog = x.WaitForWindow(title, 30000);
    if (!dialog)
        return ::testing::AssertionFailure() << "no file chooser";
    const Testing::XServer::Box box = x.Where(dialog);
    const int middleX = below.x + below.w / 2, middleY = below.y + below.h / 2;
    if (middleX < box.x || middleX > box.x + box.w || middleY < box.y || middleY > box.y + box.h)
        return ::testing::AssertionFailure() << "the chooser lies at " << box.x << "," << box.y << " " << box.w << "x"
                                             << box.h << ", not over the window's middle";
    // Keys typed before the chooser has the keyboard go elsewhere.
    if (!Testing::WaitUntil([&] { return x.HasFocus(dialog); }))
        return ::testing::AssertionFailure() << "the file chooser never took the keyboard";
    // On a loaded machine the first keys may come before the chooser's location entry
    // took them, or its completion may take the Return: the user types the name again in
    // the location entry (Control+L, all of it selected) and presses Return once more.
    // Keys that went to another window (one that came up or to the front meanwhile) are
    // typed again once the user has clicked the chooser.
    std::string elsewhere;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            if (!x.HasFocus(dialog)) {
                elsewhere += " \"" + x.FocusedTitle() + "\"";
                x.ClickFrame(dialog);
                Testing::WaitUntil([&] { return x.HasFocus(dialog); });
            }
            x.Key(XK_Control_L, true);
            x.Tap(XK_l);
            x.Tap(XK_a);
            x.Key(XK_Control_L, false);
        }
        x.Type(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the completion settles
        x.Tap(XK_Return);
        if (Testing::WaitUntil([&] { return !x.IsShown(title); }, std::chrono::seconds(10)))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the file chooser stayed"
                                         << (elsewhere.empty() ? "" : "; the keyboard was with" + elsewhere);
}

// A click on the setup page's restore button until its question comes: on a loaded
// machine a click that came while the page was still being laid out reaches nothing, and
// the user clicks again (a click while the question is up goes to no page).
unsigned long AskToRestore(Testing::XServer& x, const Testing::WidgetMap& map, const std::string& title);

// The screen's height, as the test's X server is made.
constexpr int kScreenHeight = 900;

// A name of the widget map: spaces as underscores.
std::string Underscored(std::string name)
{
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// A click on the view's drawn page, at a place given as fractions of the page's width
// (as the pages lay out their views), or with click false the pointer only moved there;
// whether the page was on screen.
bool ClickPage(Testing::XServer& x, const Testing::WidgetMap& map, const std::string& title, double fx, double fy,
               bool click = true)
{
    std::string name = "content:" + title;
    std::replace(name.begin(), name.end(), ' ', '_');
    // Once its place has settled: a page coming in may resize the window.
    std::optional<Testing::WidgetMap::Widget> page, before;
    auto since = std::chrono::steady_clock::now();
    const auto same = [](const auto& a, const auto& b) {
        return a && b && a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
    };
    if (!map.WaitUntil([&] {
            page = map.Find(name);
            if (!same(page, before)) {
                before = page;
                since = std::chrono::steady_clock::now();
            }
            return page && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
        }))
        return false;
    if (click)
        x.Click(page->x + int(fx * page->w), page->y + int(fy * page->w));
    else
        x.MoveTo(page->x + int(fx * page->w), page->y + int(fy * page->w));
    return true;
}

unsigned long AskToRestore(Testing::XServer& x, const Testing::WidgetMap& map, const std::string& title)
{
    constexpr double kRestoreX = 0.35 + 0.15, kRestoreY = 0.38 + 0.025;
    for (int click = 0; click < 3; ++click) {
        if (!ClickPage(x, map, title, kRestoreX, kRestoreY))
            return 0;
        if (const unsigned long question = x.WaitForWindow("Retore Default Settings", 10000))
            return question;
    }
    return 0;
}

// A picture file of one colour, as PNG bytes; with alpha 0 a clear one.
std::string SolidPng(std::uint32_t rgb, double alpha = 1)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(image);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(
        image,
        [](void* out, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(image);
    return bytes;
}

// The colour on screen at a place of the view's page (fractions of its width), once it
// is that colour or after a while.
std::uint32_t WaitForPageColour(Testing::XServer& x, const Testing::WidgetMap& map, const std::string& title,
                                double fx, double fy, std::uint32_t wanted, int ms = 10000)
{
    std::string name = "content:" + title;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::uint32_t seen = 0;
    map.WaitUntil(
        [&] {
            const std::optional<Testing::WidgetMap::Widget> page = map.Find(name);
            if (!page)
                return false;
            const std::vector<std::uint32_t> pixel =
                x.Grab({page->x + int(fx * page->w), page->y + int(fy * page->w), 1, 1});
            seen = pixel.empty() ? 0 : pixel[0];
            return seen == wanted;
        },
        ms);
    return seen;
}

// The whole system on the test's own desktop, for a user who ran the server before (whose
// first start's setup window is long gone) with notifications on. The server's desktop
// writes the places of its widgets to the map, for the test to click by.
struct Desktop {
    // First, so that every program started below finds the display.
    Testing::XServer x;
    System system;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> client, server;
    const FailureReport report{system, controller, client};
    const Testing::WidgetMap map{system.WidgetMapPath()};

    // Step: the simulated controller of those arguments, and the server started with it
    // until the unit is on its home screen (or, with untilHome false, once it is ready).
    ::testing::AssertionResult Start(const std::vector<std::string>& controllerArgs = {}, bool untilHome = true)
    {
        if (!x.Running())
            return ::testing::AssertionFailure() << "Xvfb did not start";
        if (!system.Ready())
            return ::testing::AssertionFailure() << "no private JACK server";
        controller = system.StartController(controllerArgs);
        const std::string prefs = Testing::UserPreferencesFile(system.Home());
        std::filesystem::create_directories(std::filesystem::path(prefs).parent_path());
        std::ofstream(prefs) << "ShowNotifications=1\n";
        return system.StartServerWithWidgetMap(*controller, server, untilHome);
    }

    // Step: a "Synth" client of two parameters, initialized and focused.
    ::testing::AssertionResult FocusSynth()
    {
        client = system.StartClient({"--name", "Synth", "--param-names", "Cutoff,Resonance"});
        if (client->ReadUntil("initialize") != "initialize 1")
            return ::testing::AssertionFailure() << "the client did not initialize\n" << client->Output();
        client->WriteLine("focus");
        return ::testing::AssertionSuccess();
    }

    // Step: from the view of that title, its toolbar's "Preferences", the hardware page,
    // the unit's row there and its "Device Setup...": the view with the setup page, which
    // has no toolbar, in front of the preferences.
    ::testing::AssertionResult OpenSetupPage(const std::string& title, const std::string& unit)
    {
        // In front before its tab is clicked: a window shown already (behind the view) is
        // raised only once the server has taken the click.
        if (!map.Click(x, "toolbar:Preferences") || !InFront(x, "Quorvel Preferences") ||
            !map.Click(x, "tab:Hardware"))
            return ::testing::AssertionFailure() << "no hardware page in front\n" << Listed(Titled(x)) << map.Text()
                                                 << system.ServerLog();
        int row = -1;
        if (!map.WaitUntil([&] { return (row = map.RowOf("keyboardTable", "HardwareName", unit)) >= 0; }) ||
            !map.Click(x, "keyboardTable/" + std::to_string(row) + "/HardwareName") ||
            !map.Click(x, "deviceSetupButton"))
            return ::testing::AssertionFailure() << "no unit's row to set up\n" << map.Text();
        if (!InFront(x, title) || !map.WaitUntil([&] { return !map.Find("toolbar:Save_As"); }))
            return ::testing::AssertionFailure() << "no setup page in front\n" << map.Text();
        return ::testing::AssertionSuccess();
    }

    // The client (when started), the server and the controller end, each cleanly.
    void ExpectCleanEnd()
    {
        if (client)
            EXPECT_TRUE(Quit(*client));
        EXPECT_TRUE(system.StopServer(*server));
        EXPECT_TRUE(controller->Quit());
    }
};

} // namespace

TEST(DesktopEndToEnd, TheViewButtonShowsTheViewWhoseToolbarSavesAndLoadsTheMapThroughTheFileChooser)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    ASSERT_TRUE(desktop.Start());
    ASSERT_TRUE(desktop.FocusSynth());
    ASSERT_TRUE(controller->WaitForText("left", 0, "Synth")) << "focused";
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);
    EXPECT_TRUE(Titled(x).empty()) << "no window before the view is asked for";

    controller->Send("tap view");
    const std::vector<std::string> shown = WaitForTitles(x, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(shown.size(), 1u) << system.ServerLog();
    EXPECT_NE(shown[0].find("QJ"), std::string::npos) << "the device's name: " << shown[0];
    const Testing::XServer::Box box = x.Where(x.WaitForWindow(shown[0], 1000));
    EXPECT_EQ(box.w, 740);
    const int toolbar = box.h - (430 + 30);
    EXPECT_GT(toolbar, 0) << "the toolbar above the page and the strip below it";
    // The page is drawn: more than the window's own grey behind it, once its first
    // frame came (a loaded machine may take longer than any fixed pause).
    EXPECT_TRUE(map.WaitUntil([&] {
        const std::vector<std::uint32_t> pixels = x.Grab({box.x, box.y + toolbar, 740, 430});
        return std::count(pixels.begin(), pixels.end(), 0xEDEDEDu) < std::ptrdiff_t(pixels.size() / 2);
    })) << "the page drawn, more than the window's grey";

    // "Save As": the map goes to the file named in the desktop's save dialog.
    const std::string folder = system.Home() + "/Maps";
    std::filesystem::create_directories(folder);
    const std::string saved = folder + "/mine.quorvel";
    // Typed from the home folder, as a user names a file there. The chooser lists and
    // sorts each folder of a typed path for its completion, on its program's main thread
    // while the keys that follow wait: the path from the root went through the shared
    // temporary folder, whose listing under the sanitizer on a loaded machine kept the
    // chooser busy, not yet drawn, past the test's last wait.
    ASSERT_TRUE(map.Click(x, "toolbar:Save_As")) << map.Text();
    ASSERT_TRUE(AnswerFileChooser(x, "Save the Control Map file for Synth.", "~/Maps/mine", box))
        << system.ServerLog();
    EXPECT_TRUE(map.WaitUntil([&] { return std::filesystem::exists(saved); })) << system.ServerLog();

    // "Clear All" empties the map; "Load" of the saved file brings its assignments back.
    ASSERT_TRUE(map.Click(x, "toolbar:Clear_All"));
    EXPECT_TRUE(map.WaitUntil([&] {
        controller->WaitForLine("", "", 1);
        return controller->Text("left", 0).find("Cutoff") == std::string::npos;
    })) << controller->Text("left", 0);
    ASSERT_TRUE(map.Click(x, "toolbar:Load"));
    ASSERT_TRUE(AnswerFileChooser(x, "Select a Control Map file for Synth...", "~/Maps/mine.quorvel", box))
        << system.ServerLog();
    EXPECT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0) << system.ServerLog();

    // The page's "Group:" menu pops up on a click; the group chosen there is the map's
    // type, which the controller's group buttons light.
    ASSERT_TRUE(ClickPage(x, map, shown[0], 0.085 + 0.06, 0.047 + 0.012)) << map.Text();
    ASSERT_TRUE(map.Click(x, "menu:Inst.")) << map.Text();
    EXPECT_NE(controller->WaitForLine("led 52 1"), "") << "the instrument group lit";

    // The browser: the controller's "fx" shows the effect clients as cells on the page,
    // and the second one, clicked and picked with Return, is the one the controller then
    // shows.
    std::unique_ptr<Program> delay = system.StartClient({"--name", "Delay", "--param-names", "Time,Feedback"});
    ASSERT_EQ(delay->ReadUntil("initialize"), "initialize 1") << delay->Output();
    controller->Send("press fx");
    controller->Send("release fx");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Delay")) << controller->Text("left", 0);
    ASSERT_TRUE(ClickPage(x, map, shown[0], 0.035 + 0.11720625 + 0.0558, 0.15 + 0.0558)) << map.Text();
    x.Tap(XK_Return);
    EXPECT_TRUE(controller->WaitForText("left", 0, "Time")) << controller->Text("left", 0) << system.ServerLog();

    // Before the picked client leaves: its page going takes the view down with it, and a
    // press after that would show the view again.
    controller->Send("tap view");
    EXPECT_TRUE(WaitForTitles(x, [](const auto& t) { return t.empty(); }).empty()) << "the same press hides it";
    EXPECT_TRUE(Quit(*delay));

    desktop.ExpectCleanEnd();
}

TEST(DesktopEndToEnd, TheHardwarePageOpensAKeyboardsSetupPageWhoseClicksReachTheUnit)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    ASSERT_TRUE(desktop.Start({"--model", "QJ MkII"}));
    ASSERT_TRUE(desktop.FocusSynth());

    // The view, its toolbar's "Preferences", the hardware page, the unit's row there and
    // its "Device Setup...".
    controller->Send("tap view");
    std::vector<std::string> shown = WaitForTitles(x, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(shown.size(), 1u) << system.ServerLog();
    const std::string title = shown[0];
    ASSERT_TRUE(desktop.OpenSetupPage(title, "QJ MkII"));
    EXPECT_NE(controller->WaitForLine("expose 57 server"), "") << "the setup page took the pads\n"
                                                               << system.ServerLog();

    // The third pad's sensitivity, chosen in its menu, goes to the unit at once. The menu's
    // 128 values are taller than the screen: it opens with the current one in view.
    ASSERT_TRUE(ClickPage(x, map, title, 0.5 + 0.1 + 0.075 / 2, 0.11 + 0.015 + 0.012)) << map.Text();
    EXPECT_TRUE(map.WaitUntil([&] {
        const std::optional<Testing::WidgetMap::Widget> item = map.Find("menu:64");
        return item && item->y >= 0 && item->y + item->h <= kScreenHeight;
    })) << map.Text();
    ASSERT_TRUE(map.Click(x, "menu:60")) << map.Text();
    EXPECT_NE(controller->WaitForLine("pads 64 64 60 64 64 64 64 64 / 10 10 10 10 10 10 10 10"), "")
        << controller->Process().Output();
    // The LED show, which the unit reported on, off. The short menu opens with the current
    // value under the pointer.
    ASSERT_TRUE(ClickPage(x, map, title, 0.17 + 0.08, 0.43 + 0.012));
    EXPECT_TRUE(map.WaitUntil([&] {
        const std::optional<Testing::WidgetMap::Widget> page = map.Find("content:" + Underscored(title));
        const std::optional<Testing::WidgetMap::Widget> item = map.Find("menu:On");
        if (!page || !item)
            return false;
        const int px = page->x + int((0.17 + 0.08) * page->w), py = page->y + int((0.43 + 0.012) * page->w);
        return px >= item->x && px < item->x + item->w && py >= item->y && py < item->y + item->h;
    })) << map.Text();
    ASSERT_TRUE(map.Click(x, "menu:Off")) << map.Text();
    const std::string glintrell = controller->WaitForLine("global");
    EXPECT_EQ(glintrell.substr(glintrell.rfind(' ') + 1), "0") << glintrell << controller->Process().Output();
    // "Save Setup to Device" stores it in the unit's flash.
    ASSERT_TRUE(ClickPage(x, map, title, 0.04 + 0.15, 0.48 + 0.025));
    EXPECT_NE(controller->WaitForLine("flash"), "") << controller->Process().Output() << system.ServerLog();

    desktop.ExpectCleanEnd();
}

TEST(DesktopEndToEnd, AQJWithOldFirmwareShowsTheUpdateWizardWhoseClicksWalkThroughTheUpdate)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    // The update and the wizard's pictures, each of a colour of its own.
    system.AddResource("OS Update/Trovex QJ/OS.syx", std::string("\xF0\x00\x20\x29\x01\x02\x03\xF7", 8));
    const std::vector<std::pair<const char*, std::uint32_t>> pictures{
        {"1.png", 0xC00000}, {"2.png", 0x00C000}, {"3.png", 0x0000C0}, {"3a.png", 0xC0C000},
        {"4.png", 0xC000C0}, {"5.png", 0x00C0C0}, {"6.png", 0x804000}, {"7.png", 0x004080}};
    for (const auto& [file, colour] : pictures)
        system.AddResource(std::string("OS Update/Images/") + file, SolidPng(colour));
    const auto colourOf = [&](const std::string& file) {
        for (const auto& [name, colour] : pictures)
            if (file == name)
                return colour;
        return 0u;
    };

    // Firmware 4000: older than the update, new enough to skip the older USB port's step.
    ASSERT_TRUE(desktop.Start({"--version", "4000"}, false));

    // The wizard shows itself; each step's large picture fills the page's left part.
    const std::vector<std::string> shown = WaitForTitles(x, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(shown.size(), 1u) << system.ServerLog();
    const std::string title = shown[0];
    constexpr double kLargeX = 0.038 + 0.2, kLargeY = 0.12 + 0.2;
    constexpr double kButtonX = 0.739 + 0.113, kButtonY = 0.339 + 0.093;
    for (const char* step : {"1.png", "2.png", "3.png", "4.png", "5.png"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(WaitForPageColour(x, map, title, kLargeX, kLargeY, colourOf(step)), colourOf(step))
            << map.Text() << system.ServerLog();
        ASSERT_TRUE(ClickPage(x, map, title, kButtonX, kButtonY));  // "Next", at the last "Update OS"
    }
    // The transfer runs, and the last step shows the restart's two small pictures.
    EXPECT_EQ(WaitForPageColour(x, map, title, 0.038 + 0.09, 0.12 + 0.075, colourOf("6.png"), 30000),
              colourOf("6.png"))
        << system.ServerLog();
    EXPECT_EQ(WaitForPageColour(x, map, title, 0.273 + 0.09, 0.12 + 0.075, colourOf("7.png")), colourOf("7.png"));

    desktop.ExpectCleanEnd();
}

TEST(DesktopEndToEnd, AKestrumsFadersInMidiModeShowTheirOfflinePageFromTheEncodersPage)
{
    Desktop desktop;
    auto& [x, system, keyboard, plugIn, server, report, map] = desktop;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    // The pages' pictures, each of a colour of its own; the highlights over them clear.
    constexpr std::uint32_t kBackground = 0x305070, kFaders = 0xC08000, kEncoders = 0x00A0A0;
    system.AddResource("kestrum_49_bg.png", SolidPng(kBackground));
    system.AddResource("kestrum_49_faders.png", SolidPng(kFaders));
    system.AddResource("kestrum_encoders.png", SolidPng(kEncoders));
    system.AddResource("kestrum_49_faders_rect.png", SolidPng(0, 0));
    system.AddResource("kestrum_encoders_rect.png", SolidPng(0, 0));

    keyboard = system.StartController({"--kestrum", "49"});
    // A new user: the first start opens the preferences.
    ASSERT_TRUE(system.StartServerWithWidgetMap(*keyboard, server, false));
    ASSERT_NE(keyboard->WaitForLine("sync 0 0"), "") << "the fader port went online\n" << system.ServerLog();
    ASSERT_NE(x.WaitForWindow("Quorvel Preferences", 30000), 0ul) << system.ServerLog();

    // The faders control a mixer and the encoders a plug-in, until the keyboard puts its
    // faders into MIDI/Ableton mode and the server lets go of them.
    std::unique_ptr<Program> mixer = system.StartClient({"--name", "Desk", "--type", "Mixer", "--params", "48"});
    ASSERT_EQ(mixer->ReadUntil("initialize"), "initialize 1") << mixer->Output();
    ASSERT_NE(keyboard->WaitForLine("faders quorvel"), "");
    plugIn = system.StartClient({"--name", "Synth", "--type", "FX", "--param-names", "Cutoff,Resonance"});
    ASSERT_EQ(plugIn->ReadUntil("initialize"), "initialize 1") << plugIn->Output();
    plugIn->WriteLine("focus");
    ASSERT_NE(keyboard->WaitForLine("encoders plugin"), "") << system.ServerLog();
    keyboard->Send("faders midi");
    ASSERT_NE(keyboard->WaitForLine("faders midi"), "") << system.ServerLog();

    // The keyboard has no view button: the user opens the plug-in's page from the
    // hardware page, and it shows on the encoders.
    ASSERT_TRUE(map.Click(x, "tab:Hardware")) << map.Text();
    int row = -1;
    ASSERT_TRUE(map.WaitUntil([&] { return (row = map.RowOf("keyboardTable", "HardwareName", "Kestrum 49")) >= 0; }))
        << map.Text();
    ASSERT_TRUE(map.Click(x, "keyboardTable/" + std::to_string(row) + "/HardwareName"));
    ASSERT_TRUE(map.WaitUntil([&] { return (row = map.RowOf("mPluginCTable", "plugName", "Synth")) >= 0; }))
        << map.Text();
    ASSERT_TRUE(map.Click(x, "mPluginCTable/" + std::to_string(row) + "/plugName"));
    ASSERT_TRUE(map.Click(x, "mappingOpenButton")) << map.Text();
    const std::string title = "Kestrum 49";
    ASSERT_NE(x.WaitForWindow(title, 30000), 0ul) << system.ServerLog();
    // Places on the page (fractions of its width): the two sections' pictures, the
    // background below the help text, and the bands of the help text and below it.
    constexpr double kFadersX = 0.092188 + 0.275 / 2, kFadersY = 0.070312 + 0.134375 / 2;
    constexpr double kEncodersX = 0.553125 + 0.154688 / 2, kEncodersY = 0.070312 + 0.101562 / 2;
    const auto colourAt = [&](double fx, double fy, std::uint32_t wanted) {
        return WaitForPageColour(x, map, title, fx, fy, wanted);
    };
    // Pixels of the help text's light grey, plain or blended into the background, in a
    // band of the page.
    std::string content = "content:" + title;
    std::replace(content.begin(), content.end(), ' ', '_');
    const auto textPixels = [&](double fromY, double toY) {
        const std::optional<Testing::WidgetMap::Widget> page = map.Find(content);
        if (!page)
            return -1L;
        const std::vector<std::uint32_t> band = x.Grab({page->x + int(0.19 * page->w), page->y + int(fromY * page->w),
                                                        int(0.8 * page->w), int((toY - fromY) * page->w)});
        return long(std::count_if(band.begin(), band.end(), [](std::uint32_t p) {
            return (p >> 16 & 0xFF) >= 0x90 && (p >> 8 & 0xFF) >= 0x90 && (p & 0xFF) >= 0x90;
        }));
    };
    const auto away = [&] { x.MoveTo(0, 0); };
    const auto offline = [&] {
        return map.WaitUntil([&] { return !map.Find("toolbar:Save_As") && textPixels(0.42, 0.48) > 200; });
    };
    EXPECT_EQ(colourAt(kEncodersX, kEncodersY, kEncoders), kEncoders) << "the encoders' page\n" << map.Text();

    // The faders' picture there asks for the faders' page: with the faders in MIDI/Ableton
    // mode, their offline page, without the toolbar: the background, the faders' picture
    // and the help text; the encoders' picture only while the pointer is over it.
    ASSERT_TRUE(ClickPage(x, map, title, kFadersX, kFadersY)) << map.Text();
    EXPECT_TRUE(offline()) << "\"The Kestrum Faders are in MIDI/Ableton Mode...\" and the line below\n"
                           << map.Text() << system.ServerLog();
    EXPECT_EQ(colourAt(0.5, 0.6, kBackground), kBackground);
    EXPECT_EQ(colourAt(kFadersX, kFadersY, kFaders), kFaders);
    EXPECT_EQ(colourAt(kEncodersX, kEncodersY, kBackground), kBackground);
    EXPECT_EQ(textPixels(0.50, 0.70), 0);
    ASSERT_TRUE(ClickPage(x, map, title, kEncodersX, kEncodersY, false));
    EXPECT_EQ(colourAt(kEncodersX, kEncodersY, kEncoders), kEncoders) << "shown while the pointer is over it";

    // A click there shows the encoders' page again, whose faders' picture shows only
    // while the pointer is over it.
    ASSERT_TRUE(ClickPage(x, map, title, kEncodersX, kEncodersY));
    away();
    EXPECT_TRUE(map.WaitUntil([&] { return map.Find("toolbar:Save_As").has_value(); })) << map.Text();
    EXPECT_EQ(colourAt(kFadersX, kFadersY, kBackground), kBackground);
    EXPECT_EQ(colourAt(kEncodersX, kEncodersY, kEncoders), kEncoders);
    EXPECT_EQ(textPixels(0.42, 0.48), 0) << "no help text";

    // Back on the offline page, Tab reaches the encoders' picture and Return there shows
    // their page too.
    ASSERT_TRUE(ClickPage(x, map, title, kFadersX, kFadersY));
    EXPECT_TRUE(offline()) << map.Text();
    x.Tap(XK_Tab);
    x.Tap(XK_Return);
    EXPECT_TRUE(map.WaitUntil([&] { return map.Find("toolbar:Save_As").has_value(); })) << map.Text();

    // On the offline page once more, the keyboard's Mixer button gives the faders to the
    // mixer again: the window stays and shows their mapping page; its MIDI/Ableton button
    // turns the shown page into the offline page at once.
    ASSERT_TRUE(ClickPage(x, map, title, kFadersX, kFadersY));
    away();
    EXPECT_TRUE(offline()) << map.Text();
    keyboard->Send("faders quorvel 1");
    ASSERT_NE(keyboard->WaitForLine("faders quorvel"), "") << system.ServerLog();
    EXPECT_TRUE(map.WaitUntil([&] { return map.Find("toolbar:Save_As").has_value(); })) << map.Text();
    EXPECT_TRUE(x.IsShown(title));
    EXPECT_EQ(colourAt(kFadersX, kFadersY, kFaders), kFaders) << "the faders' mapping page";
    keyboard->Send("faders midi");
    ASSERT_NE(keyboard->WaitForLine("faders midi"), "") << system.ServerLog();
    EXPECT_TRUE(offline()) << map.Text();
    EXPECT_TRUE(x.IsShown(title));

    // With the encoders in MIDI/Ableton mode too, their picture leads to their own
    // offline page: the encoders' picture always, the faders' only under the pointer.
    keyboard->Send("encoders midi");
    ASSERT_NE(keyboard->WaitForLine("encoders midi"), "") << system.ServerLog();
    ASSERT_TRUE(ClickPage(x, map, title, kEncodersX, kEncodersY));
    away();
    EXPECT_EQ(colourAt(kFadersX, kFadersY, kBackground), kBackground) << map.Text() << system.ServerLog();
    EXPECT_EQ(colourAt(kEncodersX, kEncodersY, kEncoders), kEncoders);
    EXPECT_TRUE(offline()) << "\"The Kestrum Encoders are in MIDI/Ableton Mode...\"\n" << map.Text();

    EXPECT_TRUE(Quit(*plugIn));
    EXPECT_TRUE(Quit(*mixer));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(keyboard->Quit());
}

TEST(DesktopEndToEnd, TheHelpMenuBringsBackTheStartUpPageAndTheQJSetupPageRestoresOnlyOnYes)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    // The restart's two pictures and the update wizard's first, each of a colour of its own.
    system.AddResource("OS Update/Images/1.png", SolidPng(0xC00000));
    system.AddResource("OS Update/Images/6.png", SolidPng(0x00C000));
    system.AddResource("OS Update/Images/7.png", SolidPng(0x0000C0));
    ASSERT_TRUE(desktop.Start());
    ASSERT_TRUE(desktop.FocusSynth());
    ASSERT_TRUE(controller->WaitForText("left", 0, "Synth")) << "focused";

    // The view, its "Preferences", the hardware page, the unit's row and "Device Setup...".
    controller->Send("tap view");
    const std::vector<std::string> shown = WaitForTitles(x, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(shown.size(), 1u) << system.ServerLog();
    const std::string title = shown[0];
    ASSERT_TRUE(desktop.OpenSetupPage(title, "Trovex QJ"));

    // The controller's "view" hides the view; the preferences' help menu shows it again at
    // the start-up page, which for a unit with a client in focus is that client's controls
    // page.
    controller->Send("tap view");
    ASSERT_TRUE(map.WaitUntil([&] { return !x.IsShown(title); })) << system.ServerLog();
    ASSERT_TRUE(map.Click(x, "menu:Help")) << map.Text();
    ASSERT_TRUE(map.Click(x, "menu:QuorvelHelp")) << map.Text();
    const unsigned long view = x.WaitForWindow(title, 30000);
    ASSERT_NE(view, 0ul) << system.ServerLog();
    EXPECT_TRUE(map.WaitUntil([&] { return map.Find("toolbar:Save_As").has_value(); })) << map.Text();
    const Testing::XServer::Box box = x.Where(view);
    EXPECT_TRUE(map.WaitUntil([&] {
        const std::vector<std::uint32_t> pixels = x.Grab(box);
        return std::count(pixels.begin(), pixels.end(), 0xEDEDEDu) < std::ptrdiff_t(pixels.size() / 2);
    })) << "the page drawn, more than the window's grey";

    // The setup page again, from the preferences.
    ASSERT_TRUE(desktop.OpenSetupPage(title, "Trovex QJ"));

    // The restore request is a mark in the unit's support folder, acted on when the unit
    // next starts.
    const auto requested = [&] {
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(Testing::UserSupportFolder(system.Home()), error))
            if (entry.path().filename() == "requested")
                return true;
        return false;
    };
    // "No" leaves the page offering the restore, which asks again; "Yes" restores.
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        ASSERT_NE(AskToRestore(x, map, title), 0ul) << map.Text() << system.ServerLog();
        EXPECT_FALSE(requested()) << "nothing asked of the unit before the answer";
        ASSERT_TRUE(map.Click(x, std::string("alert:") + answer)) << map.Text();
    }
    EXPECT_TRUE(map.WaitUntil(requested)) << system.ServerLog();
    // The page tells the user to switch the unit off and on, with its two pictures.
    EXPECT_EQ(WaitForPageColour(x, map, title, 0.15 + 0.15, 0.2 + 0.15, 0x00C000), 0x00C000u) << system.ServerLog();
    EXPECT_EQ(WaitForPageColour(x, map, title, 0.55 + 0.15, 0.2 + 0.15, 0x0000C0), 0x0000C0u);

    // Switched off and on, the unit is taken through the update that restores it.
    ASSERT_TRUE(controller->Quit());
    controller = system.StartController();
    EXPECT_EQ(WaitForPageColour(x, map, title, 0.038 + 0.2, 0.12 + 0.2, 0xC00000, 30000), 0xC00000u)
        << map.Text() << system.ServerLog();

    desktop.ExpectCleanEnd();
}

// A phone that asks to control the server is let in by the user's answer on the screen:
// the question is a window of its own, the phone is served nothing before the answer,
// and "Yes" clicked there lets it in. (Without a display only a phone on this machine
// is let in; this window is how a phone on another machine gets in.)
TEST(DesktopEndToEnd, APhoneIsLetInByTheUsersAnswerOnTheScreen)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    ASSERT_TRUE(desktop.Start());
    int port = 0;
    ASSERT_TRUE(map.WaitUntil([&] { return (port = ServicePort(system.ServerLog())) > 0; })) << system.ServerLog();

    std::unique_ptr<Program> phone =
        system.StartProgram(PHONE_SIM_PROGRAM, {"--port", std::to_string(port), "--name", "Test phone"});
    ASSERT_EQ(phone->ReadUntil("connected"), "connected") << phone->Output();
    ASSERT_TRUE(map.WaitUntil([&] { return map.Find("alert:Yes").has_value(); })) << map.Text() << system.ServerLog();
    EXPECT_NE(x.WaitForWindow("Quorvel"), 0ul) << "the question's own window";
    EXPECT_EQ(phone->Output().find("screen"), std::string::npos) << "nothing served before the answer\n"
                                                                 << phone->Output();
    ASSERT_TRUE(map.Click(x, "alert:Yes")) << map.Text();
    EXPECT_EQ(phone->ReadUntil("screen default"), "screen default") << phone->Output() << system.ServerLog();
    EXPECT_TRUE(map.WaitUntil([&] {
        return system.ServerLog().find("the phone \"Network: 127.0.0.1\" is named \"Test phone\"") != std::string::npos;
    })) << system.ServerLog();

    desktop.ExpectCleanEnd();
    EXPECT_NE(phone->ReadUntil("closed"), "") << phone->Output();
    EXPECT_EQ(phone->WaitForExit(), 0);
}

// With the view on a desktop too, a unit plugged in at the moment a host loads a plug-in:
// the server builds the view's page for the pair, the unit's encoder reaches the plug-in,
// and the server lives on through every round.
TEST(DesktopEndToEnd, AUnitAndAClientThatAppearTogetherAreServedTogether)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    ASSERT_TRUE(desktop.Start());
    ASSERT_TRUE(controller->Quit());
    ASSERT_TRUE(Testing::WaitUntil([&] { return system.ServerPorts() == 0; }, std::chrono::seconds(30),
                                   std::chrono::milliseconds(50)));
    EXPECT_TRUE(system.AppearTogether(6));
    EXPECT_TRUE(system.StopServer(*server));
}

// The knob's latency (the pots' sweep until the client's "set") with the context menu of
// an edit control open on the view, opened by a right click and closed with Escape, and
// with no menu open: turns of each take their turn, so that the load of the rest of the
// machine weighs on both alike, and the knob's 99th percentile with the menu open stays
// within 5 ms of the one without. The sanitizer build, whose times say little of the
// release build's, holds the menu to a looser bound that a tick waiting for the window
// meanwhile still misses by far.
TEST(DesktopEndToEnd, AnOpenMenuOfTheViewLeavesTheKnobsLatencyAlone)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kMarginMs = 100.0;
    constexpr int kMoves = 60, kTurn = 10;
#else
    constexpr double kMarginMs = 5.0;
    constexpr int kMoves = 240, kTurn = 12;
#endif
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    ASSERT_TRUE(desktop.Start());
    client = system.StartClient(PotSweep::kSweepClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);
    controller->Send("tap view");
    const std::vector<std::string> shown = WaitForTitles(x, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(shown.size(), 1u) << system.ServerLog();
    PotSweep sweep(*controller, *client);
    ASSERT_TRUE(sweep.Start());

    // The first encoder's control on the page, and its menu.
    constexpr double kEncoderX = 0.02 + 0.05875 / 2, kEncoderY = 0.18 + 0.03;
    ASSERT_TRUE(ClickPage(x, map, shown[0], kEncoderX, kEncoderY, false)) << map.Text();
    const auto menuUp = [&] { return map.Find("menu:Edit").has_value(); };
    const auto openMenu = [&]() -> ::testing::AssertionResult {
        x.Button(3, true);
        x.Button(3, false);
        if (!map.WaitUntil(menuUp))
            return ::testing::AssertionFailure() << "no menu\n" << map.Text();
        return ::testing::AssertionSuccess();
    };
    const auto closeMenu = [&]() -> ::testing::AssertionResult {
        x.Tap(XK_Escape);
        if (!map.WaitUntil([&] { return !menuUp(); }))
            return ::testing::AssertionFailure() << "the menu stayed\n" << map.Text();
        return ::testing::AssertionSuccess();
    };
    const auto switchTo = [&](bool open) {
        if (open)
            return openMenu();
        return menuUp() ? closeMenu() : ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(sweep.Compare(switchTo, "no menu", "a menu open", kMoves, kTurn, 4, kMarginMs)) << system.ServerLog();

    // The plug-in goes while the menu is up: its page goes from under the menu, whose
    // closing then reaches nothing of it.
    ASSERT_TRUE(openMenu());
    EXPECT_TRUE(Quit(*client));
    client.reset();
    EXPECT_TRUE(map.WaitUntil([&] { return !x.IsShown(shown[0]); })) << "the page went, and the window with it";
    if (menuUp())
        EXPECT_TRUE(closeMenu());
    desktop.ExpectCleanEnd();
}

// While the first QJ's setup page asks before it restores the factory settings, a plug-in
// loaded meanwhile connects as fast as one loaded before the question (the server's tick
// does not wait for the window while the question is up), and the knob reaches it.
TEST(DesktopEndToEnd, APlugInLoadedWhileTheSetupPageAsksConnectsAtOnce)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    ASSERT_TRUE(desktop.Start());
    // The time from a client's start to its "initialize 1", in milliseconds; -1 without.
    const auto connect = [&](const std::string& name, std::unique_ptr<Program>& program) {
        const auto start = std::chrono::steady_clock::now();
        program = system.StartClient({"--name", name, "--param-names", "Cutoff,Resonance"});
        if (program->ReadUntil("initialize") != "initialize 1")
            return -1.0;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const double before = connect("Synth", client);
    ASSERT_GE(before, 0.0) << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Synth")) << "focused";

    // The view, its "Preferences", the hardware page, the unit's row, "Device Setup...",
    // and the page's restore button: the question.
    controller->Send("tap view");
    const std::vector<std::string> shown = WaitForTitles(x, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(shown.size(), 1u) << system.ServerLog();
    const std::string title = shown[0];
    ASSERT_TRUE(desktop.OpenSetupPage(title, "Trovex QJ"));
    ASSERT_NE(AskToRestore(x, map, title), 0ul) << map.Text() << system.ServerLog();

    std::unique_ptr<Program> late;
    const double during = connect("Delay", late);
    ASSERT_GE(during, 0.0) << late->Output() << system.ServerLog();
    std::printf("connected in %.0f ms before the question, %.0f ms while it is up\n", before, during);
    EXPECT_LE(during, 2 * before + 500.0);
    late->WriteLine("focus");
    EXPECT_TRUE(controller->WaitForText("left", 0, "Delay")) << controller->Text("left", 0);

    ASSERT_TRUE(map.Click(x, "alert:No")) << map.Text();
    EXPECT_TRUE(Quit(*late));
    desktop.ExpectCleanEnd();
}

namespace {

// The id of the entry under "Edit Mapping" whose label holds that text, in the status
// menu of the item of that bus name; -1 while there is none.
int EditMappingEntry(GDBusConnection* bus, const std::string& item, const std::string& text)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return -1;
    const auto label = [](GVariant* entry) {
        GVariant* props = g_variant_get_child_value(entry, 1);
        const char* text = nullptr;
        std::string out = g_variant_lookup(props, "label", "&s", &text) ? text : "";
        g_variant_unref(props);
        return out;
    };
    const auto children = [](GVariant* entry) {
        std::vector<GVariant*> out;
        GVariant* list = g_variant_get_child_value(entry, 2);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            GVariant* boxed = g_variant_get_child_value(list, i);
            out.push_back(g_variant_get_variant(boxed));
            g_variant_unref(boxed);
        }
        g_variant_unref(list);
        return out;
    };
    int found = -1;
    GVariant* root = g_variant_get_child_value(reply, 1);
    for (GVariant* top : children(root)) {
        if (label(top) == "Edit Mapping")
            for (GVariant* entry : children(top)) {
                if (found < 0 && label(entry).find(text) != std::string::npos)
                    g_variant_get_child(entry, 0, "i", &found);
                g_variant_unref(entry);
            }
        g_variant_unref(top);
    }
    g_variant_unref(root);
    g_variant_unref(reply);
    return found;
}

void ClickEntry(GDBusConnection* bus, const std::string& item, int id)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
        g_variant_new("(is@vu)", id, "clicked", g_variant_new_variant(g_variant_new_int32(0)), 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    EXPECT_NE(reply, nullptr) << "the click reached the item";
    if (reply)
        g_variant_unref(reply);
}

} // namespace

// The desktop's window manager and its panel are the test's: the manager minimises the
// view as the user does, and a client chosen in the status menu (over the test's own
// session bus) brings the view back, mapped and in front.
TEST(DesktopEndToEnd, AClientChosenInTheStatusMenuBringsBackTheMinimisedView)
{
    Desktop desktop;
    auto& [x, system, controller, client, server, report, map] = desktop;
    ASSERT_TRUE(x.Running());
    Testing::MinimisingWindowManager manager(x.Name());
    ASSERT_TRUE(manager.Running()) << "another window manager has the display";
    const std::string address = "unix:path=" + system.Scratch() + "/bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    std::unique_ptr<Program> daemon =
        system.StartProgram("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address});
    GDBusConnection* bus = nullptr;
    ASSERT_TRUE(Testing::WaitUntil([&] {
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        return bus != nullptr;
    })) << "no session bus";
    ASSERT_TRUE(desktop.Start());
    ASSERT_TRUE(desktop.FocusSynth());
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(server->Pid()) + "-1";
    int entry = -1;
    ASSERT_TRUE(Testing::WaitUntil([&] { return (entry = EditMappingEntry(bus, item, "Synth")) >= 0; },
                                   std::chrono::seconds(30), std::chrono::milliseconds(50)))
        << "no client in the status menu\n" << system.ServerLog();

    // Chosen once: the view comes.
    ClickEntry(bus, item, entry);
    const std::vector<std::string> shown = WaitForTitles(x, [](const auto& t) { return !t.empty(); });
    ASSERT_EQ(shown.size(), 1u) << system.ServerLog();
    const unsigned long view = x.WaitForWindow(shown[0], 1000);
    ASSERT_NE(view, 0u);
    EXPECT_EQ(manager.State(view), 1) << "normal";

    // Minimised by the user, and chosen again: it comes back.
    manager.Minimise(view);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !x.IsMapped(view); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server's desktop has seen it go
    ClickEntry(bus, item, EditMappingEntry(bus, item, "Synth"));
    EXPECT_TRUE(Testing::WaitUntil([&] { return x.IsMapped(view); }, std::chrono::seconds(10),
                                   std::chrono::milliseconds(20)))
        << "the minimised view stayed away\n" << system.ServerLog();
    EXPECT_EQ(manager.State(view), 1) << "normal again";

    desktop.ExpectCleanEnd();
    g_object_unref(bus);
    kill(daemon->Pid(), SIGTERM);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
