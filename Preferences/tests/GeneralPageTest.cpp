// The general page over the real preferences file in a temporary home: the duration
// field and stepper, the corner buttons, the check boxes, the focus-device menu and the
// login item.
#include "Preferences/tests/ShellTestSupport.h"

#include "Preferences/PreferenceView.h"
#include "common/Folders.h"
#include "common/Preferences.h"
#include "platform/system/LoginItems.h"
#include "server/app/tests/ListedUnits.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ShellTest;

namespace {

PreferenceView& Page()
{
    return *Delegate().preferencePanel;
}

bool Saved(const std::string& line)
{
    return PrefsText().find(line + "\n") != std::string::npos;
}

} // namespace

TEST(GeneralPage, TheDurationIsClampedShownAndSaved)
{
    PreferenceView& page = Page();
    const struct {
        const char* typed;
        int shown;
    } cases[] = {{"0", 1}, {"75", 60}, {"12", 12}};
    for (const auto& c : cases) {
        page.mShowNotificationFor.SetSelectedAll(true);
        page.mShowNotificationFor.Type(c.typed);
        page.mShowNotificationFor.PressReturn();
        EXPECT_EQ(page.mShowNotificationFor.GetStringValue(), std::to_string(c.shown)) << c.typed;
        EXPECT_EQ(page.mDurationStepper.GetIntValue(), c.shown) << c.typed;
        EXPECT_TRUE(Saved("ShowNotificationsFor=" + std::to_string(c.shown))) << c.typed;
        EXPECT_EQ(Delegate().getTimeToLive(), c.shown) << c.typed;
    }
    page.mDurationStepper.StepUp();
    EXPECT_EQ(page.mShowNotificationFor.GetStringValue(), "13");
    EXPECT_TRUE(Saved("ShowNotificationsFor=13"));
}

TEST(GeneralPage, ACornerButtonStoresItsPositionAndAloneShowsTheActiveImage)
{
    PreferenceView& page = Page();
    page.mBottomLeft.Click();
    EXPECT_TRUE(Saved("NotificationPosition=3"));
    const std::string active = Resources() + "/ball_GreenMarble.png";
    const std::string inactive = Resources() + "/ball_darkMarble.png";
    EXPECT_EQ(page.mBottomLeft.GetImage(), active);
    for (Platform::Button* other : {&page.mTopLeft, &page.mTopRight, &page.mBottomRight})
        EXPECT_EQ(other->GetImage(), inactive);
    EXPECT_EQ(Delegate().topLeft().x, 0);
    EXPECT_EQ(Delegate().topLeft().y, 143);
}

TEST(GeneralPage, TheCheckBoxesAndTheAccelerationWriteTheirSettings)
{
    PreferenceView& page = Page();
    EXPECT_EQ(page.versionInfo.GetStringValue(), "Version " QUORVEL_VERSION) << "the package's version";
    const struct {
        Platform::Button* box;
        const char* key;
    } boxes[] = {{&page.pickup, "Pickup"}, {&page.maxmin, "EditMaxMin"}, {&page.disableLearnButton, "DisableLearn"}};
    for (const auto& b : boxes) {
        const int before = b.box->GetState();
        b.box->Click();
        EXPECT_TRUE(Saved(std::string(b.key) + "=" + std::to_string(1 - before))) << b.key;
    }
    page.encAccel.Choose(2);
    EXPECT_TRUE(Saved("Accel=2"));
}

TEST(GeneralPage, ANewUsersLogicFriendlyNamingIsOnAndSwitchingToTheSameValueChangesNothing)
{
    PreferenceView& page = Page();
    EXPECT_EQ(page.logicFriendly.GetState(), 1) << "no preferences file at start";
    EXPECT_TRUE(Saved("LogicFriendlyAUWrapper=1")) << "written with the first save";
    const std::string before = PrefsText();
    page.onLogicFriendly();  // the box still shows on
    EXPECT_EQ(PrefsText(), before);
    Preferences::ForgetLaunchStateForTesting();  // as at the next start
    EXPECT_TRUE(App().LogicFriendlyAUWrapper());
    page.logicFriendly.Click();
    EXPECT_TRUE(Saved("LogicFriendlyAUWrapper=0"));
}

TEST(GeneralPage, LaunchAtLoginOffRemovesEveryEntryOfTheApplication)
{
    PreferenceView& page = Page();
    EXPECT_FALSE(PreferenceView::isAppALoginItem());
    page.launchAtLogin.Click();
    EXPECT_TRUE(PreferenceView::isAppALoginItem());
    ASSERT_TRUE(Platform::AddLoginItem(GetServerExecutable()));  // a duplicate
    ASSERT_TRUE(Platform::AddLoginItem("/usr/bin/other"));
    EXPECT_EQ(Platform::LoginItemPaths()->size(), 3u);
    page.launchAtLogin.Click();
    EXPECT_EQ(*Platform::LoginItemPaths(), std::vector<std::string>{"/usr/bin/other"});
    EXPECT_FALSE(PreferenceView::isAppALoginItem());
}

TEST(GeneralPage, TheFocusDeviceMenuListsThePhysicalDevices)
{
    PreferenceView& page = Page();
    EXPECT_FALSE(page.focusDevice.IsEnabled());
    EXPECT_EQ(page.focusDevice.GetItems(), std::vector<std::string>{"No hardware connected"});

    MenuTest::UnitSpec fixed{"Unit 1"};
    fixed.userCanFocus = false;
    MenuTest::ListedUnits units({fixed, MenuTest::UnitSpec{"Unit 2"}});
    page.updateDevicesMenu();
    EXPECT_TRUE(page.focusDevice.IsEnabled());
    ASSERT_EQ(page.focusDevice.GetItems().size(), 2u);
    EXPECT_FALSE(page.focusDevice.IsItemEnabled(0)) << "listed, but it cannot be focused";
    EXPECT_TRUE(page.focusDevice.IsItemEnabled(1));
    page.focusDevice.Choose(1);
    EXPECT_TRUE(units.Device(1).IsFocusDevice());
}
