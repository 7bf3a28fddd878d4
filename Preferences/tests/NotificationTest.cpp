// The notification panel on a 1440 by 900 screen with a test clock: its corners, its
// auto-hide, sticky and update notifications, and what a click on its link does.
#include "Preferences/tests/ShellTestSupport.h"

#include "Preferences/NotificationController.h"
#include "Preferences/PreferenceView.h"
#include "platform/ui/MainTimer.h"
#include "server/app/tests/ListedUnits.h"
#include "server/notifications/NotificationWrapper.h"
#include "shell/ShellBridge.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ShellTest;

namespace {

class Panel : public ::testing::Test {
protected:
    Panel() : delegate(Delegate())
    {
        delegate.setNotificationsActive(true);
        delegate.setTimeToLive(5);
        delegate.setPositionNamed(1);
    }

    NotificationPanel& panel() { return delegate.notificationController()->Panel(); }
    NSTextFieldClickable& link() { return delegate.notificationController()->Hyperlink(); }
    // Raised on another thread, as the server thread does.
    static void Raise(int type, const std::string& line1, const View::Event& action = {0, 0, "", -1})
    {
        std::thread([&] { NotificationWrapper::displayNotification(type, "Unit", line1, "", action); }).join();
        RunMain();
    }
    void Advance(int seconds)
    {
        clock.AdvanceMs(seconds * 1000);
        Platform::FireDueMainTimers();
    }
    // The panel's top-left corner.
    std::pair<double, double> TopLeft() { return {panel().GetFrame().x, panel().GetFrame().y + panel().GetFrame().h}; }

    Testing::FakeClock clock;
    QuorvelDelegate& delegate;
};

} // namespace

TEST_F(Panel, EachCornerPlacesThePanelAndIsSaved)
{
    const struct {
        int position;
        double x, y;
    } cases[] = {{1, 1081, 880}, {2, 1081, 143}, {3, 0, 143}, {4, 0, 880}, {0, 0, 880}, {5, 0, 880}};
    for (const auto& c : cases) {
        delegate.setPositionNamed(c.position);
        EXPECT_NE(PrefsText().find("NotificationPosition=" + std::to_string(c.position) + "\n"), std::string::npos)
            << c.position;
        Raise(3, "placed");
        EXPECT_EQ(TopLeft(), std::make_pair(c.x, c.y)) << "position " << c.position << " (0 and 5 keep the corner)";
    }
    EXPECT_EQ(panel().GetFrame().w, 359);
    EXPECT_EQ(panel().GetFrame().h, 143);
}

TEST_F(Panel, ANewNotificationRestartsTheAutoHide)
{
    Raise(3, "first");
    EXPECT_TRUE(panel().IsVisible());
    Advance(3);
    Raise(3, "second");
    EXPECT_EQ(panel().label1.GetStringValue(), "second");
    Advance(4);
    EXPECT_TRUE(panel().IsVisible()) << "t=7: five seconds from the second not yet over";
    Advance(1);
    EXPECT_FALSE(panel().IsVisible()) << "t=8";
}

TEST_F(Panel, AStickyNotificationStaysUntilClosedEvenOverAnEarlierTimer)
{
    Raise(3, "normal");
    Raise(4, "sticky");
    Advance(60);
    EXPECT_TRUE(panel().IsVisible()) << "the earlier timer was stopped";
    panel().closeButton.Click();
    EXPECT_FALSE(panel().IsVisible());
}

TEST_F(Panel, AnUpdateShowsOnlyOnAVisiblePanelAndAHiddenOneKeepsItsLink)
{
    Raise(2, "update", {258, 2, "Show device list", -1});
    EXPECT_FALSE(panel().IsVisible());
    Raise(3, "shown", {258, 0, "General", -1});
    Advance(5);
    Raise(2, "update", {258, 2, "Show device list", -1});
    EXPECT_FALSE(panel().IsVisible());
    Raise(9, "ignored", {258, 2, "Show device list", -1});
    link().mouseDown();
    EXPECT_EQ(delegate.tabView->GetSelectedIndex(), 0) << "the link of the notification that was shown";

    Raise(3, "shown again");
    Raise(2, "updated", {258, 2, "Show device list", -1});
    EXPECT_EQ(panel().label1.GetStringValue(), "updated");
}

TEST_F(Panel, ClickingTheLinkRunsItsCommandAndThePanelStays)
{
    Raise(3, "Unit 2 added", {258, 2, "Show device list", -1});
    EXPECT_EQ(link().GetAttributedStringValue().text, "Show device list");
    EXPECT_EQ(link().GetAttributedStringValue().link, "action");
    EXPECT_EQ(link().GetAttributedStringValue().underlineStyle, 1);
    EXPECT_EQ(link().GetAttributedStringValue().alignment, 1);
    link().mouseDown();
    EXPECT_TRUE(delegate.window->IsVisible());
    EXPECT_EQ(delegate.tabView->GetSelectedIndex(), 2);
    EXPECT_TRUE(panel().IsVisible());

    HidePrefs();
    Raise(3, "no command");
    link().mouseDown();
    EXPECT_FALSE(delegate.window->IsVisible()) << "type 0 only posts 328 to the view";
}

TEST_F(Panel, ALearnLinkReachesTheRaisingDeviceBesideATwoPortController)
{
    MapTest::Client synth(MapTest::Client::Setup{});  // its mapping records the device's events
    MenuTest::ListedUnits units({MenuTest::UnitSpec{"Kestrum (Faders)", 15, true},
                                 MenuTest::UnitSpec{"Kestrum (Encoders)", 15, true}, MenuTest::UnitSpec{"Unit"}});
    for (int id = 0; id < 3; ++id)
        units.Device(id).trace.clear();
    Raise(3, "Learn is on", {269, 2, "Turn Learn OFF", -1});
    ASSERT_EQ(link().GetStringValue(), "Turn Learn OFF");
    link().mouseDown();
    EXPECT_EQ(units.Device(2).trace, std::vector<std::string>{"event 100F"});
    EXPECT_TRUE(units.Device(0).trace.empty());
    EXPECT_TRUE(units.Device(1).trace.empty());
}

TEST_F(Panel, ManyNotificationsKeepOnlyTheOneShown)
{
    std::thread([] {
        for (int i = 0; i < 2000; ++i)
            NotificationWrapper::displayNotification(3, "Unit", "value " + std::to_string(i), "", {0, 0, "", -1});
    }).join();
    RunMain();
    EXPECT_EQ(panel().label1.GetStringValue(), "value 1999");
    EXPECT_EQ(Platform::FireDueMainTimers(), 0) << "one timer, not yet due";
    Advance(5);
    EXPECT_FALSE(panel().IsVisible());
}

TEST_F(Panel, WithNotificationsOffNothingShowsNotEvenThePreview)
{
    PreferenceView& page = *delegate.preferencePanel;
    page.showNotification.SetState(1);
    page.showNotification.Click();
    EXPECT_FALSE(page.mShowNotificationFor.IsEnabled());
    EXPECT_FALSE(page.mDurationStepper.IsEnabled());
    EXPECT_FALSE(page.mNotifyNewControlButton.IsEnabled());
    page.previewButton.Click();
    Raise(3, "dropped");
    EXPECT_FALSE(panel().IsVisible());

    page.showNotification.Click();
    page.previewButton.Click();
    EXPECT_TRUE(panel().IsVisible());
    EXPECT_EQ(panel().ntitle.GetStringValue(), "Notification");
    EXPECT_EQ(panel().label1.GetStringValue(), "Preview");
}

TEST(PanelNib, WithoutTheHudNibNotificationsAreDropped)
{
    Platform::SetNibMissingForTesting("hud", true);
    QuorvelDelegate& delegate = Delegate();
    EXPECT_EQ(delegate.notificationController(), nullptr);
    delegate.setNotificationsActive(true);
    NotificationWrapper::displayNotification(3, "Unit", "nowhere", "", {0, 0, "", -1});
    QuorvelDelegate::fireAction();
    Platform::SetNibMissingForTesting("hud", false);
}
