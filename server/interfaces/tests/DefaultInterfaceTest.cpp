// The home screens: what their buttons do, and the LEDs they set.
#include "server/interfaces/tests/HardwareTestSupport.h"

#include <gtest/gtest.h>

using namespace HwTest;

namespace {

// Compares whole lines, so every field of a notification must match.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(HomeScreen, IsShownWithItsViewAndPageLEDsOffWhenNothingIsControlled)
{
    Rig rig;
    EXPECT_EQ(rig.device->GetCurrentUI(), rig.device->Home());
    // The rig has already emptied the record of start-up events, so the refresh is what posts the
    // three lines below. The codes are in hexadecimal, and their order is part of the check.
    rig.device->RefreshCurrentUI();
    EXPECT_EQ(rig.device->TakePosted(), (std::vector<std::string>{"1010 0", "100A 0", "100B 0"}));
}

TEST(HomeScreen, StaysWhenAGroupButtonFindsNoClientToBrowse)
{
    Rig rig;
    rig.Send(QUORVEL_GROUP_FX);
    EXPECT_EQ(rig.device->GetCurrentUI(), rig.device->Home());
}

TEST(HomeScreen, AGroupButtonOpensTheBrowserOfItsType)
{
    Client first({.typeName = "VST"});
    Client second({.typeName = "VST"});
    Options options;
    // Otherwise the device could take one of the two clients by itself, and its map would replace
    // the home screen the test starts from. The ASSERT below guards this.
    options.typeMask = 0;  // the device controls nothing on its own
    Rig rig(options);
    ASSERT_EQ(rig.device->GetCurrentUI(), rig.device->Home());
    // The release is sent first, while the home screen is still current; after the press it would
    // reach the browser instead.
    rig.Send(QUORVEL_GROUP_FX, 0.0f);
    EXPECT_EQ(rig.device->GetCurrentUI(), rig.device->Home()) << "a release does nothing";
    rig.Send(QUORVEL_GROUP_FX);
    EXPECT_EQ(rig.device->GetCurrentUI(), &rig.device->Browser());
    EXPECT_EQ(rig.device->Browser().GetTitleText(), "FX");
}

struct ViewCase {
    const char* behaviour;
    bool offlineEditor;
    float value;
    bool shows;  // the device is asked to show itself (no client: the user is told)
};

class ViewButton : public ::testing::TestWithParam<ViewCase> {};

// The home screen answers the press and the offline editor the release, so each screen is tried
// with both values and must answer exactly one.
TEST_P(ViewButton, ActsOnThePressOrOnTheReleaseByScreen)
{
    const ViewCase& c = GetParam();
    Options options;
    options.offlineEditor = c.offlineEditor;
    Rig rig(options);
    rig.Send(QUORVEL_VIEW, c.value);
    const std::vector<std::string> told = TakeNotifications();
    // With no client to show, the request ends in this notification, which makes it the visible
    // sign that the button acted. Comparing with c.shows also checks that it is absent in the
    // other two cases.
    EXPECT_EQ(Has(told, "Unit 1 | No software connected! | Please run Software Setup... | 0,0,,-1"), c.shows)
        << c.behaviour;
}

// Test names may hold letters and digits but no spaces or commas, so they are built from the two
// flags, as in "HomePress", and not from the behaviour text.
INSTANTIATE_TEST_SUITE_P(Cases, ViewButton,
                         ::testing::Values(ViewCase{"home screen, press", false, 1.0f, true},
                                           ViewCase{"home screen, release", false, 0.0f, false},
                                           ViewCase{"offline editor, press", true, 1.0f, false},
                                           ViewCase{"offline editor, release", true, 0.0f, true}),
                         [](const auto& info) { return std::string(info.param.offlineEditor ? "Editor" : "Home") +
                                                       (info.param.value != 0.0f ? "Press" : "Release"); });

// The set-up is the one in which the ordinary home screen opens the browser, so the result is down
// to the editor screen. Both press and release are sent, since this screen answers the view button
// on the release.
TEST(HomeScreen, AnOfflineEditorScreenIgnoresTheGroupButtons)
{
    Client first({.typeName = "VST"});
    Client second({.typeName = "VST"});
    Options options;
    options.offlineEditor = true;
    options.typeMask = 0;
    Rig rig(options);
    rig.Send(QUORVEL_GROUP_FX);
    rig.Send(QUORVEL_GROUP_FX, 0.0f);
    EXPECT_EQ(rig.device->GetCurrentUI(), rig.device->Home());
}

} // namespace
