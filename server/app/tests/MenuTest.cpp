// The status-item menu as the server thread builds it for a set of clients and devices,
// and what choosing its items does: the preferences pages, and a client's map opened in
// the view on the chosen device. The test thread plays both the server thread and the
// main thread, whose posted menu work it runs before reading the menu.
#include "server/app/tests/ListedUnits.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/view/ViewWindow.h"
#include "Preferences/HardwareView.h"
#include "Preferences/QuorvelDelegate.h"
#include "shell/ShellBridge.h"
#include "testing/TempFolder.h"
#include "shell/StatusItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using MapTest::Client;
using MenuTest::ListedUnits;
using MenuTest::UnitSpec;

namespace {

constexpr long kEdit = 0x73685677;  // 'shVw'
// Marks a tag as a device position: position 1 becomes 0x40000001, or 1073741825 in the rendered
// lines. The flag keeps it apart from client tags, which are the client id plus 1.
constexpr long kDeviceFlag = 0x40000000;

QuorvelAppImpl& App()
{
    return MapTest::App();
}

void RunMain()
{
    Platform::MainRunLoop().RunUntilIdle();
}

// The type name decides which section of the menu a client falls into and which devices suit it,
// so the tests vary mainly that.
Client::Setup Kind(const std::string& name, const std::string& typeName, const std::string& maker = "Maker")
{
    Client::Setup setup;
    setup.name = name;
    setup.maker = maker;
    setup.typeName = typeName;
    return setup;
}

// A client whose instance is named after it, as the menu shows "maker | instance".
struct NamedClient : Client {
    explicit NamedClient(const Client::Setup& setup) : Client(setup) { SetInstanceName(setup.name); }
};

// One line per item: "> " before an indented item, the title, the tag, " off" when
// disabled; the items of a submenu follow their item, each line led by two spaces.
void Render(const std::vector<StatusMenuItem>& items, const std::string& lead, std::vector<std::string>& lines)
{
    for (const StatusMenuItem& item : items) {
        lines.push_back(lead + (item.indent ? "> " : "") + item.title + " " + std::to_string(item.tag) +
                        (item.enabled ? "" : " off"));
        Render(item.submenu, lead + "  ", lines);
    }
}

// The "Edit Mapping" entry and its submenu as the menu shows it now.
std::vector<std::string> ShownEditMenu()
{
    // The server thread only posts the new menu. Without running the main thread first, the
    // snapshot would still show the previous one.
    RunMain();
    const StatusItemState state = StatusItem::Snapshot();
    for (const StatusMenuItem& item : state.items) {
        if (item.tag == kEdit) {
            std::vector<std::string> lines;
            Render({item}, "", lines);
            return lines;
        }
    }
    // No such entry gives an empty list. That differs from a disabled entry, which still gives one
    // line.
    return {};
}

// The "Edit Mapping" entry and its submenu, after the server thread rebuilt the menu.
std::vector<std::string> EditMenu()
{
    App().RebuildBrowserMenu();
    return ShownEditMenu();
}

// Section titles are disabled items without a choice of their own, hence the tag -1 and the "off".
std::string Title(const std::string& text)
{
    return "  " + text + " -1 off";
}

std::string Separator()
{
    return "  - -1";
}

// The tag is the id plus 1, so a client with id 0 named Synth reads "  > Maker | Synth 1".
std::string ClientItem(const std::string& text, const Client& client)
{
    return "  > " + text + " " + std::to_string(client.id + 1);
}

// Four spaces, because a device sits two submenus below the entry: the entry's own list of
// clients, then the client's list of devices.
std::string DeviceItem(const std::string& name, int position, bool enabled = true)
{
    return "    " + name + " " + std::to_string(kDeviceFlag | position) + (enabled ? "" : " off");
}

std::string Edit(const std::string& title, bool enabled)
{
    return title + " " + std::to_string(kEdit) + (enabled ? "" : " off");
}

class Menu : public ::testing::Test {
protected:
    Menu()
    {
        App();
        Reset();
    }
    ~Menu() override { Reset(); }
    static void Reset()
    {
        // Pending work runs before the reset; left in the queue, a menu posted by an earlier test
        // would bring the status item back afterwards.
        RunMain();
        StatusItem::ResetForTesting();
    }
};

// The preferences window, made once in a home of its own (it saves the preferences).
QuorvelDelegate& PrefsWindow()
{
    // Static, so the temporary home exists before the window is loaded and stays for the rest of
    // the process, as the window does.
    static Testing::TempHomeAndRoot home;
    LoadMainMenu();
    return *QuorvelDelegate::Get();
}

int PrefsPage()
{
    QuorvelDelegate& delegate = PrefsWindow();
    // A hidden window gives -1, so a page number also proves that the window was opened.
    return delegate.window->IsVisible() ? delegate.tabView->GetSelectedIndex() : -1;
}

TEST_F(Menu, TheStatusItemIsMadeOnceWithItsFixedEntries)
{
    // The second rebuild must leave the same single set of entries and not append another.
    App().RebuildBrowserMenu();
    App().RebuildBrowserMenu();
    RunMain();
    const StatusItemState state = StatusItem::Snapshot();
    EXPECT_TRUE(state.exists);
    std::vector<std::string> lines;
    Render(state.items, "", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Preferences... " + std::to_string(0x73685072),
                                               "Software Setup... " + std::to_string(0x73685377),
                                               "Mixer/Plugin Mappings... " + std::to_string(0x73684877), "- -1",
                                               Edit("No Hardware Connected...", false), "- -1",
                                               "Quit " + std::to_string(0x71756974)}));
}

TEST_F(Menu, WithoutHardwareNoClientIsListed)
{
    NamedClient synth(Kind("Synth", "VSTi"));
    EXPECT_EQ(EditMenu(), std::vector<std::string>{Edit("No Hardware Connected...", false)});
}

TEST_F(Menu, WithoutSoftwareTheEntryIsDisabled)
{
    Client::Setup hidden = Kind("Empty", "VSTi");
    hidden.parameters = 0;  // in no browser
    NamedClient empty(hidden);
    // A device is present, so the entry gives missing software as its reason and not missing
    // hardware.
    ListedUnits units({UnitSpec{"Unit 1"}});
    EXPECT_EQ(EditMenu(), std::vector<std::string>{Edit("No Software Connected...", false)});
}

TEST_F(Menu, ClientsThatNoDeviceSuitsLeaveTheEntryDisabled)
{
    NamedClient synth(Kind("Synth", "VSTi"));
    NamedClient tool(Kind("Tool", "VST"));
    // Mask 8 is the mixer bit alone. Neither the instrument nor the user client fits it, so no
    // client is left to list and the entry reads as if there were none.
    ListedUnits units({UnitSpec{"Fader Box", 8}});
    EXPECT_EQ(EditMenu(), std::vector<std::string>{Edit("No Software Connected...", false)});
}

TEST_F(Menu, OneDeviceListsPlugInsThenUserClientsWithoutDeviceSubmenus)
{
    NamedClient synth(Kind("Synth", "VSTi"));
    NamedClient tool(Kind("Tool", "Generic"));
    // The blanks around the maker show where trimming applies: the title loses those at its ends,
    // but the one before the bar stays, giving "Other Maker  | Delay" with two spaces.
    NamedClient delay(Kind("Delay", "FX", "  Other Maker "));
    ListedUnits units({UnitSpec{"Unit 1"}});
    // The window must exist before the rebuild for its table to be reloaded. The count is compared
    // with greater-than, because the exact number of reloads is not part of the rule.
    const int refreshes = PrefsWindow().hardware->mPluginCTable.Reloads();
    RunMain();
    EXPECT_EQ(EditMenu(), (std::vector<std::string>{Edit("Edit Mapping", true), Title("Plug-Ins"),
                                                    ClientItem("Maker | Synth", synth),
                                                    ClientItem("Other Maker  | Delay", delay), Title("User"),
                                                    ClientItem("Maker | Tool", tool)}))
        << "no mixer: the user title follows without a separator";
    RunMain();
    EXPECT_GT(PrefsWindow().hardware->mPluginCTable.Reloads(), refreshes) << "the client lists follow";
}

TEST_F(Menu, SeveralDevicesGoUnderEveryClientTheUnsuitableOnesDisabled)
{
    NamedClient synth(Kind("Synth", "Inst"));
    NamedClient desk(Kind("Desk", "Mixer Fx"));
    NamedClient tool(Kind("Tool", "AU"));
    // Mask 3 takes user and effect clients, 8 mixers, 4 instruments. The "Inst" client is a
    // plug-in and is enabled on both the effect and the instrument unit, while the "AU" client
    // counts as a user client and gets only Unit 1. "Mixer Fx" counts as a mixer in spite of the
    // "Fx".
    ListedUnits units({UnitSpec{"Unit 1", 1 | 2}, UnitSpec{"Faders", 8}, UnitSpec{"Keys", 4}});
    EXPECT_EQ(EditMenu(),
              (std::vector<std::string>{
                  Edit("Edit Mapping", true), Title("Plug-Ins"), ClientItem("Maker | Synth", synth),
                  DeviceItem("Unit 1", 0), DeviceItem("Faders", 1, false), DeviceItem("Keys", 2), Separator(),
                  Title("Mixer"), ClientItem("Maker | Desk", desk), DeviceItem("Unit 1", 0, false),
                  DeviceItem("Faders", 1), DeviceItem("Keys", 2, false), Separator(), Title("User"),
                  ClientItem("Maker | Tool", tool), DeviceItem("Unit 1", 0), DeviceItem("Faders", 1, false),
                  DeviceItem("Keys", 2, false)}));
}

TEST_F(Menu, AnOfflineDeviceSuitsNoClient)
{
    // The lower-case type names are recognised too: were "mixer" taken for a user client, the desk
    // would appear under User with Unit 1 enabled.
    NamedClient desk(Kind("Desk", "mixer"));
    NamedClient synth(Kind("Synth", "vsti"));
    ListedUnits units({UnitSpec{"Unit 1", 1 | 2}, UnitSpec{"Faders", 8}});
    // The only device that suits the desk goes offline, so the whole Mixer section disappears. The
    // device itself stays in the other client's submenu, disabled.
    units.Device(1).ChangeOnline(false);
    EXPECT_EQ(EditMenu(), (std::vector<std::string>{Edit("Edit Mapping", true), Title("Plug-Ins"),
                                                    ClientItem("Maker | Synth", synth), DeviceItem("Unit 1", 0),
                                                    DeviceItem("Faders", 1, false)}));
}

TEST_F(Menu, TitlesAreTrimmedAndShownInUtf8)
{
    // Well-formed UTF-8 as it is; a byte of another encoding as its Latin-1 character.
    NamedClient synth(Kind("Synth", "FX", "Mak\xC3\xA9r"));
    // The literals are split because a hexadecimal escape takes in every hex digit that follows;
    // unsplit, the digit of the unit's name would become part of the escape. The lone byte E9 must
    // come out as C3 A9.
    ListedUnits units({UnitSpec{"  Unit\xE2\x80\x94" "1 "}, UnitSpec{"Unit\xE9" "2"}});
    const std::vector<std::string> lines = EditMenu();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], ClientItem("Mak\xC3\xA9r | Synth", synth));
    EXPECT_EQ(lines[3], DeviceItem("Unit\xE2\x80\x94" "1", 0));
    EXPECT_EQ(lines[4], DeviceItem("Unit\xC3\xA9" "2", 1));
}

TEST_F(Menu, AClientOpenedAfterTheHardwareIsListedAtOnce)
{
    ListedUnits units({UnitSpec{"Unit 1"}});
    EXPECT_EQ(EditMenu(), std::vector<std::string>{Edit("No Software Connected...", false)});
    // No device change and no rename follow: the open alone brings it into the menu.
    Client synth(Kind("Synth", "VSTi"));
    // Reads the menu without asking for a rebuild, so only the opening of the client can have
    // caused one. This client has no instance name, and the title is trimmed to "Maker |".
    EXPECT_EQ(ShownEditMenu(), (std::vector<std::string>{Edit("Edit Mapping", true), Title("Plug-Ins"),
                                                         ClientItem("Maker |", synth)}));
}

TEST_F(Menu, ARebuildReplacesTheClientList)
{
    ListedUnits units({UnitSpec{"Unit 1"}});
    {
        NamedClient synth(Kind("Synth", "VSTi"));
        // Three lines: the entry, the section title and the client. One device gives no device
        // submenu.
        EXPECT_EQ(EditMenu().size(), 3u);
    }
    // The first client is gone by now and this one belongs to another section, so a leftover title
    // or item would show in the comparison.
    NamedClient tool(Kind("Tool", "VST"));
    EXPECT_EQ(EditMenu(),
              (std::vector<std::string>{Edit("Edit Mapping", true), Title("User"), ClientItem("Maker | Tool", tool)}));
}

// Choosing -------------------------------------------------------------------------------

TEST_F(Menu, TheFixedEntriesOpenThePreferencesPages)
{
    PrefsWindow();
    App().RebuildBrowserMenu();
    RunMain();
    // Each pair is an entry's tag and the index of the preferences page that it must bring up.
    const std::pair<long, int> entries[] = {{0x73685072, 0}, {0x73685377, 1}, {0x73684877, 2}};
    for (const auto& [tag, page] : entries) {
        EXPECT_TRUE(StatusItem::Choose({tag}));
        RunMain();
        EXPECT_EQ(PrefsPage(), page);
    }
    EXPECT_FALSE(StatusItem::Choose({kEdit})) << "disabled without hardware";
}

class Choosing : public Menu {
protected:
    // The view carries out what the menu posted, as the server thread's next tick does.
    static const QuorvelDevice* Shown()
    {
        App().GetViewWindow().ServerThreadUpdate(5);
        return App().GetViewWindow().GetViewingDevice();
    }
};

TEST_F(Choosing, AClientOpensOnTheFirstDeviceAndADeviceItemOnThatDevice)
{
    NamedClient synth(Kind("Synth", "VSTi"));
    NamedClient tool(Kind("Tool", "VST"));
    ListedUnits units({UnitSpec{"Unit 1"}, UnitSpec{"Unit 2"}});
    // Called for its effect: the rebuilt menu must be in place before an item can be chosen from
    // it. The lines it returns are not needed.
    EditMenu();

    // The path names the entry and the client but no device, so the first device is used although
    // two are listed.
    ASSERT_TRUE(StatusItem::Choose({kEdit, tool.id + 1}));
    EXPECT_EQ(Shown(), &units.Device(0));
    EXPECT_EQ(units.Device(0).Focused(), tool.get());

    // The third tag picks position 1, and the other client is chosen, so both the device and its
    // focused client must change.
    ASSERT_TRUE(StatusItem::Choose({kEdit, synth.id + 1, kDeviceFlag | 1}));
    EXPECT_EQ(Shown(), &units.Device(1));
    EXPECT_EQ(units.Device(1).Focused(), synth.get());
    EXPECT_TRUE(App().GetViewWindow().IsShown());
}

TEST_F(Choosing, APlugInOnTheFaderPortOfAKeyboardOpensOnItsEncoderPort)
{
    NamedClient synth(Kind("Synth", "VSTi"));
    NamedClient desk(Kind("Desk", "Mixer"));
    // The port in the alias (the USB transport), or only in the class that claimed it (a
    // MIDI service that names the unit alone).
    const std::vector<std::vector<UnitSpec>> keyboards{
        {UnitSpec{"Kestrum (Faders)", 15, true}, UnitSpec{"Kestrum (Encoders)", 15, true}},
        {UnitSpec{"Kestrum 49", 15, true, MapTest::TEST_CLASS_GUID, true, "Kestrum Faders"},
         UnitSpec{"Kestrum 49", 15, true, MapTest::TEST_CLASS_GUID, true, "Kestrum Encoders"}}};
    // Each keyboard gets a device list of its own, closed at the end of the pass before the next
    // one opens.
    for (const std::vector<UnitSpec>& keyboard : keyboards) {
        SCOPED_TRACE(keyboard[0].alias);
        ListedUnits units(keyboard);
        const std::vector<std::string> menu = EditMenu();
        // The six lines are the entry, the plug-in title, the synth, a separator, the mixer title
        // and the desk.
        EXPECT_EQ(menu.size(), 6u) << "one physical device: no device submenus";

        ASSERT_TRUE(StatusItem::Choose({kEdit, synth.id + 1}));
        // The client item carries no device, so the faders at position 0 would be the natural
        // choice; a plug-in is moved on to the partner with the encoders.
        EXPECT_EQ(Shown(), &units.Device(1));
        ASSERT_TRUE(StatusItem::Choose({kEdit, desk.id + 1}));
        EXPECT_EQ(Shown(), &units.Device(0)) << "a mixer stays on the faders";
    }
}

TEST_F(Choosing, TheViewIgnoresAPositionOutsideTheListOrAnOfflineDevice)
{
    NamedClient synth(Kind("Synth", "VSTi"));
    ListedUnits units({UnitSpec{"Unit 1"}, UnitSpec{"Unit 2"}});
    // With the view emptied first, a null viewing device afterwards means that the request was
    // ignored.
    App().GetViewWindow().SetControlsView(nullptr);
    // With two devices, 2 is the first number past the end. It is tried with both values of the
    // flag, and the negative number with one.
    App().EditMappingForDevice(synth.id, 2, true);
    App().EditMappingForDevice(synth.id, 2, false);
    App().EditMappingForDevice(synth.id, -1, false);
    EXPECT_EQ(Shown(), nullptr);
    // Position 1 is within the list, so here only the offline state can be the reason for ignoring
    // it.
    units.Device(1).ChangeOnline(false);
    App().EditMappingForDevice(synth.id, 1, true);
    EXPECT_EQ(Shown(), nullptr);
    App().EditMappingForDevice(synth.id + 1000, 0, true);
    EXPECT_EQ(Shown(), nullptr) << "no such client";
}

TEST_F(Choosing, APanelsLinkOpensTheEditorEndsLearnOnItsOwnDeviceOnlyOrOpensThePreferences)
{
    NamedClient synth(Kind("Synth", "VSTi"));
    ListedUnits units({UnitSpec{"Unit 1"}, UnitSpec{"Unit 2"}});

    // The second field is the device and the last one the client. For the preferences link further
    // down, the second field is the page instead.
    QuorvelDelegate::FireAction({View::OPEN_MAPPING_EDITOR, 1, "", synth.id});
    EXPECT_EQ(Shown(), &units.Device(1));

    // Opening the editor may have left events in the traces, so both are emptied to show the learn
    // events alone.
    units.Device(0).trace.clear();
    units.Device(1).trace.clear();
    // Clicked twice, the link must not switch learn back on.
    QuorvelDelegate::FireAction({View::ENABLE_LEARN, 1, "", -1});
    QuorvelDelegate::FireAction({View::ENABLE_LEARN, 1, "", -1});
    // The same event arrives both times, so the link sends an explicit state and not a toggle. The
    // empty trace of device 0 shows that it went to the named device only.
    EXPECT_EQ(units.Device(1).trace, (std::vector<std::string>{"event 100F", "event 100F"}));
    EXPECT_TRUE(units.Device(0).trace.empty());
    QuorvelDelegate::FireAction({View::ENABLE_LEARN, 7, "", -1});  // no such device: nothing

    PrefsWindow();
    QuorvelDelegate::FireAction({View::OPEN_PREFERENCES, 2, "", -1});
    RunMain();
    EXPECT_EQ(PrefsPage(), 2);
    QuorvelDelegate::FireAction({0, 0, "", -1});  // other commands do nothing
}

// The focus device ------------------------------------------------------------------------

struct FocusCase {
    // Becomes the suffix of the test's name, so it must be unique and consist of letters, digits
    // or underscores.
    const char* name;
    int device;
    bool isDeviceId;
    int focus;
};

class Focus : public Menu, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(Focus, APositionOrAnIdBecomesTheFocusDevice)
{
    const FocusCase& c = GetParam();
    // The two Kestrum ports are partners and count as one physical device. Position 0 is therefore
    // the keyboard and position 1 is Unit 3, whose id is 2, whereas id 1 is the encoder port
    // itself.
    ListedUnits units({UnitSpec{"Kestrum (Faders)", 15, true}, UnitSpec{"Kestrum (Encoders)", 15, true},
                       UnitSpec{"Unit 3"}});
    App().OnFocusDeviceSelect(c.device, c.isDeviceId);
    EXPECT_EQ(App().GetFocusDevice(), c.focus);
    // Checks the devices as well as the application's answer: exactly the expected one may hold
    // the focus, and the one that had it before must have given it up.
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(units.Device(id).IsFocusDevice(), id == c.focus) << "device " << id;
    // Puts the focus back on device 0, as the application is shared by the tests of this process.
    App().OnFocusDeviceSelect(0, true);
}

INSTANTIATE_TEST_SUITE_P(Menu, Focus,
                         ::testing::Values(FocusCase{"TheSecondPhysicalDeviceIsTheThirdDevice", 1, false, 2},
                                           FocusCase{"APositionOutsideTheListGivesTheFirst", 3, false, 0},
                                           FocusCase{"ANegativePositionGivesTheFirst", -1, false, 0},
                                           FocusCase{"AnIdIsTaken", 1, true, 1},
                                           FocusCase{"ANegativeIdGivesTheFirst", -2, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
