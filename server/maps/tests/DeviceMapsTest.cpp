// A device's control maps per client and its focus: which client it controls, when it
// changes, what it tells the user when there is none, auto-focus, and the on-screen
// commands that need a client.
#include "server/app/QuorvelAppImpl.h"
#include "server/maps/tests/MapTestSupport.h"
#include "server/view/ViewWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MapTest;

namespace {

// Plays several clients against one test device and checks which of them it controls. Focus shows
// in two places, the device's focused client and the interface of that client's map being the
// current one; this helper compares the second, and is false for a client without a map. Clients
// are built in the order in which they are to register, mostly before the device opens, because
// opening already picks one. Notifications and preferences are shared beyond a single test, so
// tests empty the former before the step they check and restore the latter.
bool IsCurrent(const Rig& rig, const Client& client)
{
    const Mapping* map = rig.device->GetMapping(client.get());
    return map && rig.device->GetCurrentUI() == map->GetInterface();
}

// Fields not set here keep the defaults of Setup, so clients made this way differ in name and type
// alone.
Client::Setup Named(const char* name, const char* typeName = "VST")
{
    Client::Setup setup;
    setup.name = name;
    setup.typeName = typeName;
    return setup;
}

TEST(Focus, AnOpenedDeviceControlsTheEarliestRegisteredClient)
{
    Client first(Named("First")), second(Named("Second")), third(Named("Third"));
    Rig rig;
    rig.Open();
    EXPECT_EQ(rig.device->Focused(), first.get());
    EXPECT_TRUE(IsCurrent(rig, first));

    // Losing the focused map leaves the device without a client; a new one is chosen only when
    // ControlSomethingIfPossible is called. The first client is still registered, but the choice
    // falls on the second.
    rig.device->DestroyMapping(first.get());
    EXPECT_EQ(rig.device->Focused(), nullptr);
    EXPECT_TRUE(rig.device->ControlSomethingIfPossible());
    EXPECT_EQ(rig.device->Focused(), second.get()) << "then the next in registration order";
}

TEST(Focus, UnmappingChangesOnlyTheFocusedClient)
{
    Client a(Named("A")), b(Named("B"));
    Rig rig;
    TestDevice& device = rig.Open();
    ASSERT_EQ(device.Focused(), a.get());

    device.Quorvel(b.get(), false);
    EXPECT_EQ(device.Focused(), a.get()) << "unmapping another client changes nothing";
    EXPECT_TRUE(IsCurrent(rig, a));

    // Cleared so that the comparison shows just what mapping the client a second time causes: one
    // light, and no new activation of the map.
    device.trace.clear();
    device.Quorvel(a.get(), true);
    EXPECT_EQ(device.trace, std::vector<std::string>{"group led 1"}) << "mapping the shown client again only lights it";

    device.Quorvel(a.get(), false);
    EXPECT_EQ(device.Focused(), nullptr);
    EXPECT_FALSE(IsCurrent(rig, a));

    device.Quorvel(b.get(), true);
    EXPECT_EQ(device.Focused(), b.get());
    EXPECT_TRUE(IsCurrent(rig, b));
    // Mapping no client at all releases the focused one.
    device.Quorvel(nullptr, true);
    EXPECT_EQ(device.Focused(), nullptr);
    EXPECT_FALSE(IsCurrent(rig, a) || IsCurrent(rig, b)) << "every map is deactivated";
}

TEST(Focus, TheRememberedClientComesBeforeTheFirst)
{
    Client a(Named("A")), b(Named("B"));
    Rig rig;
    TestDevice& device = rig.Open();
    device.Quorvel(b.get(), true);
    // Remembers the client focused at this moment, so it has to come before the unmapping below.
    // By registration order alone, A would be chosen.
    device.RememberClient();
    device.Quorvel(b.get(), false);
    ASSERT_EQ(device.Focused(), nullptr);
    EXPECT_TRUE(device.ControlSomethingIfPossible());
    EXPECT_EQ(device.Focused(), b.get());
    EXPECT_EQ(device.Remembered(), b.get());
    // The remembered client must go with its map, or the device would later try to focus a client
    // that no longer exists.
    device.DestroyMapping(b.get());
    EXPECT_EQ(device.Remembered(), nullptr) << "a gone client is not remembered";
}

// The setup differs from the other tests by its name alone, so the name is what keeps the client
// from being focused, even when it is mapped explicitly.
TEST(Focus, AClientShownInNoBrowserIsNotFocused)
{
    Client::Setup setup = Named("Klopfgeist");
    Client hidden(setup);
    Rig rig;
    TestDevice& device = rig.Open();
    device.Quorvel(hidden.get(), true);
    EXPECT_EQ(device.Focused(), nullptr);
}

struct NothingCase {
    const char* behaviour;
    int mask;
    bool ableton;
    // Expected messages in order; an empty list means that the user is told nothing.
    std::vector<std::string> notifications;
};

class NothingToControl : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NothingToControl, TellsTheUserWhatIsMissing)
{
    const NothingCase& c = GetParam();
    Client effect(Named("Delay", "VST"));
    Rig rig;
    TestDevice& device = rig.Open();
    // Opening has focused the effect, so it is released before the mask changes; the search then
    // starts from a device without a client.
    device.Quorvel(effect.get(), false);
    device.typeMask = c.mask;
    device.ableton = c.ableton;
    TakeNotifications();
    EXPECT_FALSE(device.ControlSomethingIfPossible()) << c.behaviour;
    EXPECT_EQ(TakeNotifications(), c.notifications) << c.behaviour;
    EXPECT_EQ(device.Focused(), nullptr);
}

// The first and last cases share mask 8: the mode alone decides whether the missing mixer is
// reported. With mask 4 the search fails in silence.
INSTANTIATE_TEST_SUITE_P(
    Cases, NothingToControl,
    ::testing::Values(
        NothingCase{"a mixer device", 8, false,
                    {"Unit 1 | There are no mixers available to control. | Use \"Software Setup\" to configure your "
                     "music software. | 258,1,Open Software Setup,-1"}},
        NothingCase{"a plug-in device", 6 & ~2, false, {}},
        NothingCase{"an instrument and effect device", 4, false, {}},
        NothingCase{"in its Ableton Live mode", 8, true, {}}));

TEST(Focus, APluginDeviceWithoutPluginsSaysSo)
{
    Client mixer(Named("Console", "Mixer"));
    Rig rig;
    TestDevice& device = rig.Open();
    // The only client is a mixer, which counts under mask 8 and not under 6, so this device finds
    // nothing although a client is connected.
    device.typeMask = 6;
    device.Quorvel(mixer.get(), false);
    TakeNotifications();
    EXPECT_FALSE(device.ControlSomethingIfPossible());
    EXPECT_EQ(TakeNotifications(),
              std::vector<std::string>{"Unit 1 | There are no plug-ins available to control. | Make sure that your "
                                       "plug-ins are enabled. | 258,1,Open Software Setup,-1"});
    EXPECT_TRUE(device.HasClientsForTypeMask(8));
    EXPECT_FALSE(device.HasClientsForTypeMask(6));
}

TEST(Focus, InItsAbletonModeADeviceActivatesNoMap)
{
    Client a(Named("A"));
    Rig rig;
    TestDevice& device = rig.Open();
    device.Quorvel(a.get(), false);
    // Set after the client is released and before it is mapped again, so that the mapping itself
    // takes place in this mode.
    device.ableton = true;
    device.Quorvel(a.get(), true);
    EXPECT_FALSE(IsCurrent(rig, a));
}

TEST(Focus, ControllingANamedInstanceIsAnnounced)
{
    Client a(Named("A"));
    a.SetInstanceName("Lead");
    Rig rig;
    // Emptied before opening, since opening focuses the client and so makes the announcement.
    TakeNotifications();
    rig.Open();
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"Unit 1 | Now Controlling:  | A - Maker | 0,0,,-1"});
}

// The preference is the application's and is switched off again for the tests that follow. A is
// built before B, so the opened device starts on A and a change to B is visible.
class AutoFocus : public ::testing::Test {
protected:
    AutoFocus() { App().SetAutoFocus(true); }
    ~AutoFocus() override { App().SetAutoFocus(false); }

    Client a{Named("A")}, b{Named("B")};
    Rig rig;
};

// The first request is 200 ms old when the next ones come. If the time ran on from it, B would
// have the focus at 499 ms; instead 299 ms after the last request A still has it, and 1 ms more
// completes the 300. The request is then used up.
TEST_F(AutoFocus, FocusesTheLastAskingClient300msAfterItsRequest)
{
    TestDevice& device = rig.Open();
    device.UpdateAndOutput(5);
    ASSERT_EQ(device.Focused(), a.get());
    device.AutoFocus(b.get());
    device.UpdateAndOutput(200);
    device.AutoFocus(a.get());
    device.AutoFocus(b.get());
    device.UpdateAndOutput(299);
    EXPECT_EQ(device.Focused(), a.get()) << "a later request restarts the countdown";
    device.UpdateAndOutput(1);
    EXPECT_EQ(device.Focused(), b.get());
    EXPECT_EQ(device.AutoFocusClient(), nullptr);
}

// With the preference off the request is not even stored, so switching it on later could not bring
// it back.
TEST_F(AutoFocus, NothingHappensWithThePreferenceOff)
{
    TestDevice& device = rig.Open();
    App().SetAutoFocus(false);
    device.AutoFocus(b.get());
    device.UpdateAndOutput(1000);
    EXPECT_EQ(device.Focused(), a.get());
    EXPECT_EQ(device.AutoFocusClient(), nullptr);
}

TEST_F(AutoFocus, AClientThatGoesIsNotFocusedLater)
{
    TestDevice& device = rig.Open();
    device.AutoFocus(b.get());
    // Destroying the map also withdraws the waiting request; otherwise the countdown would end on
    // a client that is gone.
    device.DestroyMapping(b.get());
    EXPECT_EQ(device.AutoFocusClient(), nullptr);
    device.UpdateAndOutput(1000);
    EXPECT_EQ(device.Focused(), a.get());
}

// Index 1 is B, the second to register. Outside the list, reading gives type 0 and hint -1, the
// latter also being the value of a hint never set, and writing does nothing.
TEST(DeviceMaps, ByIndexTheServersClientListIsAddressed)
{
    Client a(Named("A")), b(Named("B"));
    Rig rig;
    TestDevice& device = rig.Open();
    device.SetMappingType(1, MAPPING_MIXER);
    device.SetMappingBrowserHint(1, 7);
    EXPECT_EQ(device.GetMapping(b.get())->GetType(), MAPPING_MIXER);
    EXPECT_EQ(device.GetMappingType(1), MAPPING_MIXER);
    EXPECT_EQ(device.GetMappingBrowserHint(1), 7);
    EXPECT_EQ(device.GetMappingBrowserHint(0), -1);
    EXPECT_EQ(device.GetMappingType(5), 0);
    EXPECT_EQ(device.GetMappingBrowserHint(-1), -1);
    device.SetMappingType(9, MAPPING_INST);
    device.Quorvel(1);
    EXPECT_EQ(device.Focused(), b.get());
}

TEST(DeviceMaps, AMapIsMadeOncePerClient)
{
    Client a(Named("A"));
    Rig rig;
    TestDevice& device = rig.Open();
    Mapping* made = device.GetMapping(a.get());
    ASSERT_NE(made, nullptr);
    // A second creation must keep the existing map: replacing it would leave pointers such as made
    // dangling and lose its assignments.
    device.CreateMapping(a.get());
    EXPECT_EQ(device.GetMapping(a.get()), made);
    device.DestroyMapping(a.get());
    EXPECT_EQ(device.GetMapping(a.get()), nullptr);
    // Destroying a map that is already gone is allowed and changes nothing.
    device.DestroyMapping(a.get());
}

TEST(DeviceMaps, TheViewButtonNeedsAClient)
{
    ViewWindow& window = App().GetViewWindow();
    // The window belongs to the application, so an earlier test may have left it open.
    window.Show(false);
    {
        // The scope ends this client before the second half, which needs a server with no usable
        // software connected.
        Client a(Named("A"));
        Rig rig;
        TestDevice& device = rig.Open();
        device.OnViewPress(*device.InterfaceOf(*a));
        EXPECT_TRUE(window.IsShown());
        window.Show(false);
        device.QuorvelAndView(a.get());
        EXPECT_TRUE(window.IsShown());
        window.Show(false);
    }
    // A client without parameters is in no browser: no software counts as connected.
    Client::Setup setup = Named("Empty");
    setup.parameters = 0;
    Client empty(setup);
    Rig rig;
    rig.MapOf(empty);
    TakeNotifications();
    rig.device->OnViewPress(rig.InterfaceOf(empty));
    EXPECT_FALSE(window.IsShown());
    EXPECT_EQ(TakeNotifications(),
              std::vector<std::string>{"Unit 1 | No software connected! | Please run Software Setup... | 0,0,,-1"});
}

// No client is connected either: both states belong to the device itself and must hold without
// anything to pass them on to.
TEST(DeviceMaps, ShiftAndLearnMaskingAreKeptWithoutAPartner)
{
    Rig rig;
    TestDevice& device = rig.Open();
    device.UpdateShiftStatus(true);
    device.MaskLearn(true);
    EXPECT_TRUE(device.GetShift());
    EXPECT_TRUE(device.IsLearnMasked());
    device.UpdateShiftStatus(false);
    EXPECT_FALSE(device.GetShift());
}

} // namespace
