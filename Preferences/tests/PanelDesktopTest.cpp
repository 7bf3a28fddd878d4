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
