// The General page on the GTK desktop of an Xvfb of the program's own: a setting the
// user changes while the preferences file cannot be written brings up a message box that
// says so, with the file and the reason, and OK closes it.
#include "Preferences/tests/DesktopTestSupport.h"
#include "Preferences/tests/ShellTestSupport.h"

#include "common/Preferences.h"
#include "platform/ui/Alert.h"
#include "shell/ShellBridge.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace ShellTest;

TEST(GeneralPageOnDesktop, ASettingThatCannotBeSavedBringsUpAMessageBoxWithTheReason)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    const std::string file = GetPrefsFile();
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // A file where the folder should be: no write gets through, not even as root.
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";
    const bool pickup = App().DoPickup();
    Platform::TakeShownAlerts();

    ShowPrefs(0);
    ASSERT_TRUE(map.Click(x, "pickup")) << map.Text();
    // The user, while the box waits on the main thread: its OK, or Escape when none came.
    const Testing::WidgetMap user(map.Path());
    std::thread answer([&] {
        if (!user.AnswerAlert(x, "OK")) {
            ADD_FAILURE() << "no box to answer\n" << user.Text();
            x.Tap(XK_Escape);
        }
    });
    std::vector<Platform::AlertRequest> told;
    EXPECT_TRUE(Testing::PumpMainUntil([&] {
        told = Platform::TakeShownAlerts();
        return !told.empty();
    }, 30000));
    answer.join();

    EXPECT_NE(App().DoPickup(), pickup) << "the setting holds for the run";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "Quorvel");
    EXPECT_EQ(told[0].message, "Quorvel could not save its preferences.\n\nThe error was: unable to write file: " +
                                   file + " (Not a directory)\n\nYour settings hold until Quorvel quits; they are "
                                   "saved again with your next change.");
    std::filesystem::remove(folder);
    delegate.hidePrefs();
}
