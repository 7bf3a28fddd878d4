// The view on a desktop with the whole system in processes of their own: an X server of
// the test's own (Xvfb), a private JACK server, the real server, the simulated controller
// and a focused test client. The controller's "view" button shows the view as a window
// of the device's name and the model's size, and the same press hides it; the toolbar's
// "Save As" and "Load" ask through the desktop's file chooser and act on the file the
// user named there, and the page's group menu sets the map's group.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "testing/WidgetMap.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Those titles once fn holds for them, or after the watchdog.
std::vector<std::string> WaitForTitles(Testing::XServer& x, const std::function<bool(const std::vector<std::string>&)>& fn)
{
    std::vector<std::string> titles;
    Testing::WaitUntil([&] { return fn(titles = Titled(x)); }, std::chrono::seconds(30), std::chrono::milliseconds(20));
    return titles;
}

// In the file chooser of that title, once shown: the path typed into its name field,
// then Return.
bool AnswerFileChooser(Testing::XServer& x, const std::string& title, const std::string& path)
{
    const unsigned long dialog = x.WaitForWindow(title, 30000);
    if (!dialog)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // mapped, with the focus
    x.Type(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the completion settles
    x.Tap(XK_Return);
    return true;
}

} // namespace

TEST(DesktopEndToEnd, TheViewButtonShowsTheViewWhoseToolbarSavesAndLoadsTheMapThroughTheFileChooser)
{
    // First, so that every program started below finds the display.
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";

    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> client, server;
    const FailureReport report{system, controller, client};
    // A user who ran the server before, whose first start's setup window is long gone.
    const std::string prefs = Testing::UserPreferencesFile(system.Home());
    std::filesystem::create_directories(std::filesystem::path(prefs).parent_path());
    std::ofstream(prefs) << "ShowNotifications=1\n";
    const std::string mapPath = std::filesystem::path(system.Home()).parent_path() / "widgets";
    setenv("QUORVEL_WIDGET_MAP", mapPath.c_str(), 1);
    const Testing::WidgetMap map(mapPath);
    const ::testing::AssertionResult home = system.StartServerUntilHome(*controller, server);
    unsetenv("QUORVEL_WIDGET_MAP");
    ASSERT_TRUE(home);
    client = system.StartClient({"--name", "Synth", "--param-names", "Cutoff,Resonance"});
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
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
    // The page is drawn: more than the window's own grey behind it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::uint32_t> pixels = x.Grab({box.x, box.y + toolbar, 740, 430});
    std::size_t grey = 0;
    for (const std::uint32_t p : pixels)
        grey += p == 0xEDEDED;
    EXPECT_LT(grey, pixels.size() / 2);

    // "Save As": the map goes to the file named in the desktop's save dialog.
    const std::string folder = system.Home() + "/Maps";
    std::filesystem::create_directories(folder);
    const std::string saved = folder + "/mine.quorvel";
    ASSERT_TRUE(map.Click(x, "toolbar:Save_As")) << map.Text();
    ASSERT_TRUE(AnswerFileChooser(x, "Save the Control Map file for Synth.", folder + "/mine")) << system.ServerLog();
    EXPECT_TRUE(map.WaitUntil([&] { return std::filesystem::exists(saved); })) << system.ServerLog();

    // "Clear All" empties the map; "Load" of the saved file brings its assignments back.
    ASSERT_TRUE(map.Click(x, "toolbar:Clear_All"));
    EXPECT_TRUE(map.WaitUntil([&] {
        controller->WaitForLine("", "", 1);
        return controller->Text("left", 0).find("Cutoff") == std::string::npos;
    })) << controller->Text("left", 0);
    ASSERT_TRUE(map.Click(x, "toolbar:Load"));
    ASSERT_TRUE(AnswerFileChooser(x, "Select a Control Map file for Synth...", saved)) << system.ServerLog();
    EXPECT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0) << system.ServerLog();

    // The page's "Group:" menu pops up on a click; the group chosen there is the map's
    // type, which the controller's group buttons light.
    x.Click(box.x + int((0.085 + 0.06) * 740), box.y + toolbar + int((0.047 + 0.012) * 740));
    ASSERT_TRUE(map.Click(x, "menu:Inst.")) << map.Text();
    EXPECT_NE(controller->WaitForLine("led 52 1"), "") << "the instrument group lit";

    controller->Send("tap view");
    EXPECT_TRUE(WaitForTitles(x, [](const auto& t) { return t.empty(); }).empty()) << "the same press hides it";

    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}
