// The hardware page with test devices in the open device list and clients on the
// registry: the controller table, the client table made for the selected controller,
// the description of the pair, the commands and sorting.
#include "Preferences/tests/ShellTestSupport.h"

#include "Preferences/HardwareView.h"
#include "server/app/tests/ListedUnits.h"
#include "server/devices/DeviceList.h"
#include "platform/ui/UserDefaults.h"
#include "server/view/ViewWindow.h"

#include <gtest/gtest.h>

using namespace ShellTest;
using MapTest::Client;
using MenuTest::ListedUnits;
using MenuTest::UnitSpec;

namespace {

HardwareView& Page()
{
    return *Delegate().hardware;
}

std::string Text(const Platform::TableValue& value)
{
    return Platform::TableValueText(value);
}

std::vector<std::string> Column(ItemTable& table, const std::string& key)
{
    std::vector<std::string> values;
    for (int row = 0; row < table.NumberOfRows(); ++row)
        values.push_back(Text(table.CellValue(row, key)));
    return values;
}

struct NamedClient : Client {
    NamedClient(const std::string& name, const std::string& type, const std::string& preset = "")
        : Client(Make(name, type))
    {
        SetInstanceName(name + " 1");
        (void)preset;
    }
    static Setup Make(const std::string& name, const std::string& type)
    {
        Setup setup;
        setup.name = name;
        setup.typeName = type;
        return setup;
    }
};

} // namespace

TEST(HardwarePage, WithoutControllersNothingIsSelectedAndTheOpenButtonIsOff)
{
    HardwareView& page = Page();
    page.updateDevicesMenu();
    page.updatePluginList();
    page.updateContextualInfo();
    EXPECT_EQ(page.keyboardTable.NumberOfRows(), 0);
    EXPECT_EQ(page.mappingTitle.GetStringValue(), "No device selected... No software to connect to...");
    EXPECT_EQ(page.mappingControls.GetStringValue(), "Connect a Haldmere device to start viewing or editing mappings");
    EXPECT_FALSE(page.mappingOpenButton.IsEnabled());
    EXPECT_TRUE(page.deviceSetupButton.IsHidden()) << "no controller, no setup page";
}

TEST(HardwarePage, TheFocusedControllerIsSelectedAndListsOnlyTheClientsItAccepts)
{
    Delegate();  // running before the hardware arrives
    NamedClient synth("Synth", "VSTi");
    NamedClient desk("Desk", "Mixer");
    ListedUnits units({UnitSpec{"Unit 1"}, UnitSpec{"Unit 2", 8}});  // the second maps mixers only
    DeviceList::SetFocusDevice(1);
    Delegate().updateDevices();

    HardwareView& page = Page();
    EXPECT_EQ(Column(page.keyboardTable, "HardwareName").size(), 2u);
    EXPECT_EQ(page.keyboardTable.GetSelectedRow(), 1);
    EXPECT_EQ(page.keyboardTable.GetRowHeight(), 100);
    EXPECT_EQ(Column(page.mPluginCTable, "plugName"), std::vector<std::string>{"Desk"});
    EXPECT_EQ(page.mappingTitle.GetStringValue(), Text(page.keyboardTable.CellValue(1, "HardwareName")) + " - Desk 1");
    EXPECT_EQ(page.mappingType.GetStringValue(), "Mapping: Default") << "an empty preset name";
    EXPECT_FALSE(page.mappingType.IsHidden());
    EXPECT_EQ(page.mappingControls.GetStringValue(), "4 parameters");
    EXPECT_TRUE(page.mappingOpenButton.IsEnabled());

    page.keyboardTable.ClickRow(0);
    EXPECT_EQ(Column(page.mPluginCTable, "plugName").size(), 2u) << "the first unit maps both";
}

TEST(HardwarePage, ADoubleClickOpensTheClientsMappingOnTheListsController)
{
    NamedClient synth("Synth", "VSTi");
    ListedUnits units({UnitSpec{"Unit 1"}, UnitSpec{"Unit 2"}});
    Delegate().updateDevices();

    HardwareView& page = Page();
    page.keyboardTable.ClickRow(1);
    page.mPluginCTable.DoubleClickRow(5);  // below the rows: nothing
    page.mPluginCTable.DoubleClickRow(0);
    ViewWindow& view = App().GetViewWindow();
    view.ServerThreadUpdate(5);
    EXPECT_EQ(view.GetViewingDevice(), &units.Device(1));
    EXPECT_EQ(units.Device(1).Focused(), synth.get());
}

TEST(HardwarePage, ClickingAColumnTwiceSortsDescendingThenAscending)
{
    NamedClient a("Alpha", "VSTi");
    NamedClient b("Beta", "VSTi");
    NamedClient c("Gamma", "VSTi");
    ListedUnits units({UnitSpec{"Unit 1"}});
    Delegate().updateDevices();
    ConnectedPluginsTable& table = Page().mPluginCTable;
    table.ClickColumn("plugName");
    EXPECT_EQ(Column(table, "plugName"), (std::vector<std::string>{"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ(table.GetSortImage("plugName"), Platform::DataTable::SortImage::Ascending);
    table.ClickColumn("plugName");
    EXPECT_EQ(Column(table, "plugName"), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(table.GetSortImage("plugName"), Platform::DataTable::SortImage::Descending);
    table.ClickColumn("InstanceID");
    EXPECT_EQ(table.GetSortImage("plugName"), Platform::DataTable::SortImage::None);
    EXPECT_EQ(Column(table, "plugName").front(), "Gamma") << "numbers sort by value, largest first";
}

TEST(HardwarePage, AutoFocusIsSavedAndMirroredIntoTheUserDefaults)
{
    HardwareView& page = Page();
    page.autoFocus.SetState(1);
    page.autoFocus.Click();
    EXPECT_NE(PrefsText().find("AutoFocus=0\n"), std::string::npos);
    EXPECT_EQ(Platform::UserDefaults::GetString("AutoFocus"), "NO");
    EXPECT_FALSE(Platform::UserDefaults::HasValue("AutoFocus")) << "only registered";
    Platform::UserDefaults::SetString("AutoFocus", "NO");
    page.autoFocus.Click();
    EXPECT_EQ(Platform::UserDefaults::GetString("AutoFocus"), "YES");
    EXPECT_NE(PrefsText().find("AutoFocus=1\n"), std::string::npos);
}
