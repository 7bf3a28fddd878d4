#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/ProcessArguments.h"
#include "server/notifications/NotificationWrapper.h"
#include "shell/PrefsWindow.h"
#include "shell/QuorvelDelegate.h"
#include "shell/ShellBridge.h"
#include "shell/StatusItem.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr long kEdit = 0x73685677;  // 'shVw'
constexpr long kQuit = 0x71756974;  // 'quit'

std::vector<std::tuple<long, long, long>> g_Calls;

long Record(long a, long b, long c)
{
    g_Calls.emplace_back(a, b, c);
    return 0;
}

class Shell : public ::testing::Test {
protected:
    Shell() { Reset(); }
    ~Shell() override { Reset(); }
    static void Reset()
    {
        Platform::MainRunLoop().RunUntilIdle();
        StatusItem::ResetForTesting();
        PrefsWindow::ResetForTesting();
        QuorvelDelegate::ResetForTesting();
        g_Calls.clear();
    }
    static void RunMain() { Platform::MainRunLoop().RunUntilIdle(); }

    // The menu the server builds: fixed entries, two clients under "Edit Mapping", the
    // second with a submenu of two devices.
    static void BuildMenu()
    {
        SetupStatusItem(Record);
        AddMenuItem("Preferences...", 0x73685072, -1, false, true);
        AddMenuItem("-", -1, -1, false, true);
        AddMenuItem("Edit Mapping", kEdit, -1, false, true);
        AddMenuItem("Quit", kQuit, -1, false, true);
        AddMenuItem("Plug-Ins", -1, kEdit, false, false);
        AddMenuItem("Maker | Synth", 5, kEdit, true, true);
        AddMenuItem("Maker | Delay", 8, kEdit, true, true);
        AddMenuItem("Unit A", 0x40000000, 8, false, true);
        AddMenuItem("Unit B", 0x40000001, 8, false, false);
    }
};

} // namespace

TEST_F(Shell, MenuCallsFromAnotherThreadAreCarriedOutOnTheMainThreadInOrder)
{
    std::thread server([] { BuildMenu(); });
    server.join();
    EXPECT_TRUE(IsStatusItemSetup()) << "known at once, before the main thread has run";
    EXPECT_FALSE(StatusItem::Snapshot().exists);
    RunMain();

    const StatusItemState state = StatusItem::Snapshot();
    EXPECT_TRUE(state.exists);
    EXPECT_EQ(state.menuTitle, "Quorvel");
    EXPECT_EQ(state.image, "QuorvelStatus.png");
    EXPECT_EQ(state.alternateImage, "QuorvelStatusAlt.png");
    EXPECT_TRUE(state.highlightMode);
    ASSERT_EQ(state.items.size(), 4u);
    EXPECT_EQ(state.items[1].title, "-");
    const StatusMenuItem& edit = state.items[2];
    ASSERT_EQ(edit.submenu.size(), 3u);
    EXPECT_EQ(edit.submenu[0].title, "Plug-Ins");
    EXPECT_FALSE(edit.submenu[0].enabled);
    EXPECT_TRUE(edit.submenu[1].indent);
    ASSERT_EQ(edit.submenu[2].submenu.size(), 2u) << "devices go under their client's item";
    EXPECT_EQ(edit.submenu[2].submenu[1].title, "Unit B");
    EXPECT_FALSE(edit.submenu[2].submenu[1].enabled);
}

TEST_F(Shell, ItemsAreRetitledDisabledAndTheirSubmenusRemoved)
{
    BuildMenu();
    RemoveSubMenu(kEdit);
    EditMenuItem("No Hardware Connected...", kEdit);
    SetMenuItemEnabled(kEdit, false);
    RemoveSubMenu(12345);  // no such item: nothing
    AddMenuItem("Lost", 7, 999, false, true);  // no such parent: the end of the menu
    RunMain();
    const StatusItemState state = StatusItem::Snapshot();
    ASSERT_EQ(state.items.size(), 5u);
    EXPECT_EQ(state.items[2].title, "No Hardware Connected...");
    EXPECT_FALSE(state.items[2].enabled);
    EXPECT_FALSE(state.items[2].hasSubmenu);
    EXPECT_EQ(state.items[4].title, "Lost");
}

TEST_F(Shell, TheSubmenusOfDisabledItemsAreNotSearchedForAParent)
{
    BuildMenu();
    SetMenuItemEnabled(kEdit, false);
    AddMenuItem("Orphan", 1, 8, false, true);
    RunMain();
    const StatusItemState state = StatusItem::Snapshot();
    EXPECT_EQ(state.items.back().title, "Orphan");
    EXPECT_EQ(state.items[2].submenu[2].submenu.size(), 2u);
}

TEST_F(Shell, ChoosingAnItemCallsTheCallbackWithItsPlace)
{
    BuildMenu();
    RunMain();
    struct Case {
        std::vector<long> path;
        bool found;
        std::vector<std::tuple<long, long, long>> calls;
    } cases[] = {
        {{kQuit}, true, {{kQuit, -2, 0}}},
        {{kEdit, 8}, true, {{kEdit, 7, 0}}},
        {{kEdit, 8, 0x40000000}, true, {{kEdit, 7, 0x40000000}}},
        {{kEdit, 8, 0x40000001}, false, {}},  // disabled
        {{-1}, true, {}},                      // a separator calls nothing
        {{kEdit, 99}, false, {}},
    };
    for (const Case& c : cases) {
        g_Calls.clear();
        EXPECT_EQ(StatusItem::Choose(c.path), c.found) << c.path.size();
        EXPECT_EQ(g_Calls, c.calls) << c.path.size();
    }
}

TEST_F(Shell, ThePreferencesWindowFollowsShowAndHide)
{
    ShowPrefs(2);
    RunMain();
    EXPECT_TRUE(PrefsWindow::Snapshot().shown);
    EXPECT_EQ(PrefsWindow::Snapshot().page, 2);
    HidePrefs();
    RunMain();
    EXPECT_FALSE(PrefsWindow::Snapshot().shown);
}

TEST_F(Shell, TheEventLoopOpensTheSetupPageForSetupAndCreatesTheDelegate)
{
    for (const char* first : {"-setup", "-other"}) {
        Reset();
        Platform::SetProcessArgumentsForTesting({"QuorvelServer", first});
        // Quits behind the calls that RunEventLoop posts before its loop runs.
        Platform::PostToMainThread([] { QuitEventLoop(); });
        EXPECT_EQ(RunEventLoop(), 1);
        EXPECT_TRUE(QuorvelDelegate::Exists());
        const PrefsWindowState prefs = PrefsWindow::Snapshot();
        EXPECT_EQ(prefs.shown, std::string(first) == "-setup") << first;
        EXPECT_EQ(prefs.page, prefs.shown ? 1 : -1);
    }
}

TEST_F(Shell, TheDelegateShowsPanelsAndRefreshesItsListsOnTheMainThread)
{
    QuorvelDelegate::Create();
    std::thread server([] {
        NotificationWrapper::displayNotification(3, "Quorvel", "Please Connect Hardware...", "", {0, 0, "", -1});
        NotificationWrapper::displayNotification(2, "Quorvel", "only while panels are up", "", {});
        NotificationWrapper::displayNotification(4, "Unit", "sticky", "detail", {269, 0, "Turn Learn OFF", -1});
        NotificationWrapper::displayNotification(9, "Unit", "nothing", "", {});
        OnUpdateDevices();
        OnUpdateClientList();
        OnUpdateClientList();
    });
    server.join();
    EXPECT_TRUE(QuorvelDelegate::Notifications().empty()) << "shown on the main thread";
    RunMain();
    const auto shown = QuorvelDelegate::Notifications();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Please Connect Hardware...");
    EXPECT_EQ(shown[1].type, 4);
    EXPECT_EQ(shown[1].action, (View::Event{269, 0, "Turn Learn OFF", -1}));
    EXPECT_EQ(QuorvelDelegate::DeviceListRefreshes(), 1);
    EXPECT_EQ(QuorvelDelegate::ClientListRefreshes(), 2);
}
