// The notification panel on the GTK desktop of an Xvfb of the program's own: a window
// without a frame that does not take the focus, at the corner the preferences name, gone
// when its time is up, and its link working under a click through the X server.
#include "Preferences/tests/DesktopTestSupport.h"
#include "Preferences/tests/ShellTestSupport.h"

#include "Preferences/NotificationController.h"
#include "Preferences/PreferenceView.h"
#include "server/app/QuorvelAppImpl.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MainTimer.h"
#include "shell/ShellBridge.h"
#include "server/notifications/NotificationWrapper.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace ShellTest;


TEST(PanelOnDesktop, ThePanelShowsInItsCornerWithoutFocusItsLinkWorksAndItsTimeHidesIt)
{
    Testing::FakeClock clock;
    Testing::XServer& x = Screen();
    QuorvelDelegate& delegate = Delegate();
    delegate.setNotificationsActive(true);
    delegate.setTimeToLive(5);
    delegate.setPositionNamed(1);  // the top right corner
    NotificationPanel& panel = delegate.notificationController()->Panel();

    std::thread([] {
        NotificationWrapper::displayNotification(3, "Unit", "Unit 2 added", "", {258, 2, "Show device list", -1});
    }).join();
    unsigned long window = 0;
    ASSERT_TRUE(Testing::PumpMainUntil([&] { return (window = x.WaitForWindow("", 0)) != 0; }));
    const Testing::XServer::Box box = x.Where(window);
    EXPECT_EQ(box.w, int(NotificationPanel::WIDTH));
    EXPECT_EQ(box.h, int(NotificationPanel::HEIGHT));
    EXPECT_EQ(box.x, 1440 - int(NotificationPanel::WIDTH)) << "at the right edge";
    EXPECT_EQ(box.y, 20) << "below the menu bar";
    EXPECT_FALSE(panel.IsKey()) << "the panel never takes the focus";

    // The link lies along the panel's foot.
    ASSERT_FALSE(delegate.window->IsVisible());
    x.Click(box.x + 40, box.y + box.h - 20);
    EXPECT_TRUE(Testing::PumpMainUntil([&] { return delegate.window->IsVisible(); })) << "the link's command ran";
    EXPECT_EQ(delegate.tabView->GetSelectedIndex(), 2);
    EXPECT_TRUE(x.IsMapped(window)) << "the panel stays after a click on its link";

    clock.AdvanceMs(5000);
    Platform::FireDueMainTimers();
    EXPECT_TRUE(Testing::PumpMainUntil([&] { return !x.IsMapped(window); })) << "its time is up";
    HidePrefs();
}

// A line longer than the panel shows the words that fit and an ellipsis: no word is cut
// in half. The panel's fields are its title (0), the two lines (1, 2) and the link (3).
TEST(PanelOnDesktop, ALongLineIsCutBetweenWords)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    delegate.setNotificationsActive(true);
    delegate.setPositionNamed(4);
    const std::string line = "Learn mode: move the control on your keyboard that should follow the parameter "
                             "Resonance of the selected instrument";
    delegate.displayNotification("Learn", line, "short", "", true);
    ASSERT_TRUE(Testing::PumpMainUntil([&] { return x.WaitForWindow("", 0) != 0; }));
    std::optional<Testing::WidgetMap::Widget> shown;
    ASSERT_TRUE(map.WaitUntil([&] { return (shown = map.Find("label:/1")).has_value(); })) << map.Text();
    const std::string ellipsis = "\u2026";
    ASSERT_GT(shown->text.size(), ellipsis.size()) << shown->text;
    ASSERT_EQ(shown->text.substr(shown->text.size() - ellipsis.size()), ellipsis) << shown->text;
    const std::string kept = shown->text.substr(0, shown->text.size() - ellipsis.size());
    ASSERT_EQ(line.compare(0, kept.size(), kept), 0) << "the line's start: " << kept;
    EXPECT_EQ(line[kept.size()], ' ') << "cut between words: " << kept;
    const auto other = map.Find("label:/2");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->text, "short") << "a line that fits shows whole";
    delegate.notificationController()->Panel().onClose();
}

// A sticky notification has no time: its close button, at the top right corner, closes it.
TEST(PanelOnDesktop, TheCloseButtonClosesAStickyNotification)
{
    Testing::XServer& x = Screen();
    QuorvelDelegate& delegate = Delegate();
    delegate.setNotificationsActive(true);
    delegate.setPositionNamed(1);
    std::thread([] { NotificationWrapper::displayNotification(4, "Editor", "Editing Unit 2", "", {0, 0, "", -1}); })
        .join();
    unsigned long window = 0;
    ASSERT_TRUE(Testing::PumpMainUntil([&] { return (window = x.WaitForWindow("", 0)) != 0 && x.IsMapped(window); }));
    const Testing::XServer::Box box = x.Where(window);
    x.Click(box.x + box.w - 14, box.y + 14);
    EXPECT_TRUE(Testing::PumpMainUntil([&] { return !x.IsMapped(window); })) << "closed by its button";
    EXPECT_FALSE(delegate.notificationController()->Panel().IsVisible());
}

// How long notifications show is one number on the General page, with its arrows: the
// arrow sets the duration the panel will use.
TEST(PanelOnDesktop, TheDurationIsOneNumberWithArrows)
{
    Testing::XServer& x = Screen();
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    PreferenceView& page = *delegate.preferencePanel;
    page.showNotification.SetState(false);
    page.showNotification.Click();  // on: the duration can be set
    page.mDurationStepper.SetIntValue(5);
    page.updateTimeToLive();
    ShowPrefs(0);
    std::optional<Testing::WidgetMap::Widget> stepper;
    ASSERT_TRUE(map.WaitUntil([&] {
        stepper = map.Find("mDurationStepper");
        return stepper && stepper->w > 0 && stepper->enabled;
    })) << map.Text();
    EXPECT_FALSE(map.Find("mShowNotificationFor")) << "no second field with the same number";
    x.Click(stepper->x + stepper->w - 8, stepper->y + stepper->h / 2);  // the up arrow, at the right end
    x.Sync();
    EXPECT_TRUE(map.WaitUntil([&] { return QuorvelAppImpl::Get()->ShowNotificationsFor() == 6; }, 10000));
    EXPECT_EQ(page.mShowNotificationFor.GetStringValue(), "6");
    delegate.hidePrefs();
}

// The General page at the preferences window's default size: every control lies whole
// inside the window's content, the last check box too.
TEST(PanelOnDesktop, EveryControlOfTheGeneralPageIsWholeAtTheDefaultSize)
{
    const Testing::WidgetMap& map = Widgets();
    QuorvelDelegate& delegate = Delegate();
    ShowPrefs(0);
    const char* const names[] = {"showNotification", "mDurationStepper", "mTopLeft", "mTopRight", "mBottomLeft",
                                 "mBottomRight", "previewButton", "launchAtLogin", "pickup", "maxmin", "encAccel",
                                 "focusDevice", "disableLearnButton", "logicFriendly", "mMidiIn", "mMidiOut",
                                 "mChannelMatrix", "mHUICheckbox", "mHUIHeartbeat"};
    Testing::XServer& x = Screen();
    unsigned long window = 0;
    ASSERT_TRUE(Testing::PumpMainUntil([&] { return (window = x.WaitForWindow("Quorvel Preferences", 0)) != 0; }));
    ASSERT_TRUE(map.WaitUntil([&] {
        const auto last = map.Find("mHUIHeartbeat");
        return last && last->w > 0;
    })) << map.Text();
    const Testing::XServer::Box box = x.Where(window);
    // GTK gives the window at least what its page asks for, so it may be a little
    // taller than the 640 by 480 the window is made with.
    EXPECT_GE(box.w, 640);
    EXPECT_GE(box.h, 480);
    for (const char* name : names) {
        const auto widget = map.Find(name);
        ASSERT_TRUE(widget) << name << "\n" << map.Text();
        EXPECT_GE(widget->x, box.x) << name;
        EXPECT_GE(widget->y, box.y) << name;
        EXPECT_LE(widget->x + widget->w, box.x + box.w) << name << "\n" << map.Text();
        EXPECT_LE(widget->y + widget->h, box.y + box.h) << name << "\n" << map.Text();
    }
    delegate.hidePrefs();
}
