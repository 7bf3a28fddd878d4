/*
 * Drives the menu calls of the shell bridge and compares the state they leave behind with what is
 * expected. The calls only queue work, so a test runs the main loop until it is idle before it
 * takes a snapshot of the status item. Choosing an entry goes the other way: a path of tags leads
 * to the callback, which notes its three arguments in a global list. The fixture resets that list,
 * the item and the main loop around each test, because they are shared by the whole process. The
 * last two tests look at image files instead of menus.
 */
#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/ProcessArguments.h"
#include "server/notifications/NotificationWrapper.h"
#include "shell/ShellBridge.h"
#include "shell/StatusItem.h"
#include "testing/TempFolder.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <filesystem>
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
        // The queue is drained before the item is reset. A call still waiting from an earlier test
        // would otherwise run later and put an item or entries into the next test.
        Platform::MainRunLoop().RunUntilIdle();
        StatusItem::ResetForTesting();
        g_Calls.clear();
    }
    static void RunMain() { Platform::MainRunLoop().RunUntilIdle(); }

    // The menu the server builds: fixed entries, two clients under "Edit Mapping", the
    // second with a submenu of two devices.
    static void BuildMenu()
    {
        SetupStatusItem(Record);
        // After the title come the entry's tag, the tag of its parent (-1 for the top level),
        // whether it is indented and whether it is enabled.
        AddMenuItem("Preferences...", 0x73685072, -1, false, true);
        AddMenuItem("-", -1, -1, false, true);
        AddMenuItem("Edit Mapping", kEdit, -1, false, true);
        AddMenuItem("Quit", kQuit, -1, false, true);
        AddMenuItem("Plug-Ins", -1, kEdit, false, false);
        AddMenuItem("Maker | Synth", 5, kEdit, true, true);
        AddMenuItem("Maker | Delay", 8, kEdit, true, true);
        // The parent is found by tag at any depth: 8 is "Maker | Delay", itself inside "Edit
        // Mapping".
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
    EXPECT_TRUE(state.highlightMode);
    // Nine entries were added, but five name a parent, so four remain at the top level.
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
    // Tag 8 still exists below "Edit Mapping", but the search for a parent does not enter a
    // disabled entry. The orphan therefore lands at the end of the top level, and the two devices
    // stay alone.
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
    // The path holds the tags from the top level down to the chosen entry. The callback's second
    // value is one less than the client's tag, so 8 arrives as 7, and a path without a client
    // gives -2. The third is the device's tag, or 0 without one.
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

TEST_F(Shell, EditsSkipItemsUnderADisabledItem)
{
    BuildMenu();
    SetMenuItemEnabled(kEdit, false);
    // All three calls aim at tag 8, which sits below the disabled entry, so title, state and
    // submenu must come out as they were built.
    EditMenuItem("Renamed", 8);
    SetMenuItemEnabled(8, false);
    RemoveSubMenu(8);
    RunMain();
    const StatusItemState state = StatusItem::Snapshot();
    const StatusMenuItem& client = state.items[2].submenu[2];
    EXPECT_EQ(client.title, "Maker | Delay");
    EXPECT_TRUE(client.enabled);
    EXPECT_EQ(client.submenu.size(), 2u);
}

TEST_F(Shell, RemovingASubmenuClosesTheOpenMenuFirst)
{
    BuildMenu();
    RunMain();
    StatusItem::OpenMenu();
    RemoveSubMenu(kEdit);
    RunMain();
    const StatusItemState state = StatusItem::Snapshot();
    EXPECT_FALSE(state.menuOpen);
    EXPECT_EQ(state.trackingStops, 1);
    EXPECT_FALSE(state.items[2].hasSubmenu);
}

TEST_F(Shell, NothingHappensBeforeTheStatusItemExists)
{
    AddMenuItem("Early", 1, -1, false, true);
    EditMenuItem("Early", 1);
    RunMain();
    EXPECT_FALSE(StatusItem::Snapshot().exists);
    EXPECT_TRUE(StatusItem::Snapshot().items.empty());
}

TEST_F(Shell, TheStatusImagesComeFromTheFixedPathUnderTheSystemRoot)
{
    Testing::TempHomeAndRoot home;
    const std::string folder = home.Root() + "/Applications/QuorvelServer.app/Contents/Resources/";
    std::filesystem::create_directories(folder);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 18, 18);
    // Only the normal image is written, so that one snapshot shows both a found image and a
    // missing one.
    ASSERT_EQ(cairo_surface_write_to_png(surface, (folder + "QuorvelStatus.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    SetupStatusItem(Record);
    RunMain();
    const StatusItemState state = StatusItem::Snapshot();
    EXPECT_EQ(state.image, folder + "QuorvelStatus.png");
    EXPECT_EQ(state.alternateImage, "") << "a missing image leaves the item without one";
}

TEST_F(Shell, TheProjectsStatusImagesAreStagedIntoTheBuildsRoot)
{
    const std::string folder = std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/";
    for (const char* name : {"QuorvelStatus.png", "QuorvelStatusAlt.png"}) {
        // Cairo returns a surface with an error status, not null, for a file it cannot read, so
        // the status check and the destroy work either way.
        cairo_surface_t* image = cairo_image_surface_create_from_png((folder + name).c_str());
        EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << name;
        cairo_surface_destroy(image);
    }
}
