/*
 * Fills and links the two tables of the hardware page, controllers and client plug-ins, and
 * describes the selected pair. Selecting a controller runs from KeyboardTable to
 * HardwareView::RowSelected, which hands the row to the plug-in table, rebuilds the client list
 * for that device and refreshes the description and buttons. A controller's row number doubles as
 * its index in DeviceList::GetAllPhysicalDevices, so the code fetches that list again under a pin
 * and checks the range before it uses a device. The mapping and setup commands pass their
 * selection on to QuorvelAppImpl.
 */
#include "Preferences/HardwareView.h"

#include "common/Folders.h"
#include "common/Preferences.h"
#include "platform/ui/UserDefaults.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"

#include <algorithm>
#include <cstdio>

namespace {

// These identifiers are also the keys of each row, so updatePluginList must fill in the same
// spellings; a cell whose key is missing shows as empty.
const std::vector<std::string> kClientColumns = {"plugName", "MfrName", "type", "InstanceID",
                                                 "PresetName", "InstanceName", "NumParameters"};

std::string Text(const Platform::TableValue& value)
{
    return Platform::TableValueText(value);
}

// Gives -1 for anything that does not hold a long, an empty cell included. Rows therefore have to
// store their numbers cast to long.
long Number(const Platform::TableValue& value)
{
    const long* n = std::get_if<long>(&value);
    return n ? *n : -1;
}

} // namespace

// Tables -------------------------------------------------------------------------------------

ItemTable::ItemTable(std::vector<std::string> columns) : Platform::DataTable(std::move(columns))
{
    // Both callbacks capture this and read rows afresh on each request, so the table must stay at
    // its address, and changed rows show up only after a reload.
    SetDataSource({[this] { return int(rows.size()); },
                   [this](int row, const std::string& column) -> Platform::TableValue {
                       if (row < 0 || row >= int(rows.size()))
                           return {};
                       const auto it = rows[std::size_t(row)].find(column);
                       // Stored values pass through the virtual Shown on their way to the cell, so
                       // a subclass can word them differently without touching the rows.
                       return it == rows[std::size_t(row)].end() ? Platform::TableValue{} : Shown(column, it->second);
                   }});
}

void ItemTable::addRow(TableRowItem row)
{
    rows.push_back(std::move(row));
    ReloadData();
}

// Ignores an index outside the rows. Unlike addRow it does not reload, so that is left to the
// caller.
void ItemTable::removeRow(int index)
{
    if (index >= 0 && index < int(rows.size()))
        rows.erase(rows.begin() + index);
}

Platform::TableValue ItemTable::selectedRowItemforColumnIdentifier(const std::string& key) const
{
    return CellValue(GetSelectedRow(), key);
}

KeyboardTable::KeyboardTable() : ItemTable({"HardwareIcon", "HardwareName"})
{
    SetOnSelectionChange([this] { tableViewSelectionDidChange(); });
}

void KeyboardTable::PopulateTable(const std::vector<TableRowItem>& controllers)
{
    rows.clear();
    // The row is copied because its icon file name is replaced by an image, while the caller's
    // list stays as it was.
    for (TableRowItem row : controllers) {
        const std::string icon = Text(row["HardwareIcon"]);
        row["HardwareIcon"] = Platform::Image::ByReference(GetResourcesDirectory() + "/" + icon);
        rows.push_back(std::move(row));
    }
    SetRowHeight(100);
    ReloadData();
}

void KeyboardTable::tableViewSelectionDidChange()
{
    // Row -1 means the selection was cleared. The delegate is null until awakeFromNib sets it as
    // its last step, so selection changes during the first fill do not call back into the page.
    if (GetSelectedRow() != -1 && hardwareDelegate)
        hardwareDelegate->RowSelected(*this);
}

ConnectedPluginsTable::ConnectedPluginsTable() : ItemTable(kClientColumns)
{
    SetOnColumnClick([this](const std::string& column) { tableViewDidClickTableColumn(column); });
}

void ConnectedPluginsTable::PopulateTable(const std::vector<TableRowItem>& clients)
{
    rows.clear();
    // This is the class's own addRow, which hides the reloading one of ItemTable, so the whole
    // list costs a single reload at the end.
    for (const TableRowItem& row : clients)
        addRow(row);
    ReloadData();
}

// Sorts the rows themselves, not a view of them. The sort is stable, so rows equal in this column
// keep the order an earlier click on another column gave them.
void ConnectedPluginsTable::tableViewDidClickTableColumn(const std::string& column)
{
    // Only a repeated click on the same column flips the flag. Clicking type, type, MfrName leaves
    // it false, true, false.
    if (column == lastColumn) {
        sortDescending = !sortDescending;
    } else {
        sortDescending = false;
        if (!lastColumn.empty())
            SetSortImage(lastColumn, SortImage::None);
        lastColumn = column;
    }
    // Ascending exactly when the flag is set: the first click sorts descending.
    std::stable_sort(rows.begin(), rows.end(), [&](const TableRowItem& a, const TableRowItem& b) {
        // A row may lack the key, and at would throw then, so a missing value is compared as an
        // empty one.
        const auto x = a.count(column) ? a.at(column) : Platform::TableValue{};
        const auto y = b.count(column) ? b.at(column) : Platform::TableValue{};
        return sortDescending ? Platform::TableValueLess(x, y) : Platform::TableValueLess(y, x);
    });
    SetSortImage(column, sortDescending ? SortImage::Descending : SortImage::Ascending);
    ReloadData();
}

// The page -----------------------------------------------------------------------------------

HardwareView::HardwareView()
{
    Connect("autoFocus", &autoFocus);
    Connect("mPluginCTable", &mPluginCTable);
    Connect("keyboardTable", &keyboardTable);
    Connect("mappingTitle", &mappingTitle);
    Connect("mappingType", &mappingType);
    Connect("mappingControls", &mappingControls);
    Connect("mappingOpenButton", &mappingOpenButton);
    Connect("deviceSetupButton", &deviceSetupButton);
}

void HardwareView::awakeFromNib()
{
    // Clears any earlier choice, so that updateDevicesMenu picks the focus device or else the
    // first row.
    selectedDevice = -1;
    // Both tables need their rows and selections before updateContextualInfo runs, since it reads
    // its texts from the selected cells.
    updateDevicesMenu();
    updatePluginList();
    autoFocus.SetState(QuorvelAppImpl::Get()->UseAutoFocus());
    updateContextualInfo();
    keyboardTable.setHardwareViewDelegate(this);
}

void HardwareView::viewDidMoveToWindow()
{
    updatePluginList();
    updateDevicesMenu();
    updateContextualInfo();
}

void HardwareView::updateDevicesMenu()
{
    const DeviceList::Pin pin;  // the server thread may remove a device meanwhile
    const std::vector<QuorvelDevice*> devices = DeviceList::GetAllPhysicalDevices();
    std::vector<TableRowItem> controllers;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const QuorvelDevice* device = devices[i];
        // The loop does not stop at a match, so if several devices qualify the last one is
        // selected.
        if (device->UserCanFocus() && device->IsFocusDevice())
            selectedDevice = int(i);
        // One row is added per device without skipping any, which keeps row i and devices[i] in
        // step. Filtering here would make the other methods act on the wrong device.
        controllers.push_back({{"HardwareIcon", device->GetInstance().GetClass().GetIconName()},
                               {"HardwareName", device->GetInstance().GetPhysicalName()}});
    }
    if (selectedDevice == -1 && !controllers.empty())
        selectedDevice = 0;
    // The list may have shrunk since the last call. With 2 controllers a selection of 2 becomes 1;
    // with none it becomes -1, which is no selection.
    if (selectedDevice >= int(controllers.size()))
        selectedDevice = int(controllers.size()) - 1;
    keyboardTable.PopulateTable(controllers);
    keyboardTable.SelectRow(selectedDevice);
}

void HardwareView::updatePluginList()
{
    const std::vector<ClientInfo> clients = QuorvelAppImpl::Get()->GetAllActiveClients();
    const DeviceList::Pin pin;
    const std::vector<QuorvelDevice*> devices = DeviceList::GetAllPhysicalDevices();
    const int d = mPluginCTable.deviceSelected();
    // An index outside the device list turns filtering off instead of emptying the list. With no
    // devices, the initial 0 fails 0 < 0 and all active clients are listed.
    const bool filter = d >= 0 && d < int(devices.size());
    std::vector<TableRowItem> list;
    for (const ClientInfo& client : clients) {
        if (filter && !QuorvelAppImpl::DeviceSupportsClientType(devices[std::size_t(d)], client))
            continue;
        list.push_back({{"plugName", client.clientName},
                        {"MfrName", client.mfrName},
                        {"type", client.typeName},
                        {"InstanceID", long(client.id)},
                        {"PresetName", client.presetName},
                        {"InstanceName", client.instanceName},
                        {"NumParameters", long(client.numParameters)}});
    }
    mPluginCTable.PopulateTable(list);
    // The first client is selected and the description refreshed directly. For an empty list
    // nothing is refreshed here; the callers in this class run updateContextualInfo afterwards.
    if (!list.empty()) {
        mPluginCTable.SelectRow(0);
        clientRowSelected();
    }
}

void HardwareView::updateContextualInfo()
{
    const int c = mPluginCTable.GetSelectedRow();
    const int k = keyboardTable.GetSelectedRow();
    const bool clientValid = c >= 0 && c < mPluginCTable.NumberOfRows();
    const bool controllerValid = k >= 0 && k < keyboardTable.NumberOfRows();
    // mappingType is left out because both outcomes below set its visibility themselves.
    mappingTitle.SetHidden(true);
    mappingControls.SetHidden(true);

    const DeviceList::Pin pin;
    const std::vector<QuorvelDevice*> devices = DeviceList::GetAllPhysicalDevices();
    // The row is checked against the current devices as well as the table, because the device list
    // can have changed since the table was filled.
    const bool hasSetup = k >= 0 && k < int(devices.size()) && devices[std::size_t(k)]->HasDeviceSetupView();
    deviceSetupButton.SetHidden(!hasSetup);

    const std::string hardwareName = controllerValid ? Text(keyboardTable.CellValue(k, "HardwareName")) : "";
    if (clientValid && controllerValid) {
        mappingTitle.SetStringValue(hardwareName + " - " + Text(mPluginCTable.CellValue(c, "InstanceName")));
        const std::string preset = Text(mPluginCTable.CellValue(c, "PresetName"));
        // An empty preset name reads "Mapping: Default".
        mappingType.SetStringValue("Mapping: " + (preset.empty() ? std::string("Default") : preset));
        mappingControls.SetStringValue(std::to_string(Number(mPluginCTable.CellValue(c, "NumParameters"))) +
                                       " parameters");
        mappingTitle.SetHidden(false);
        mappingType.SetHidden(false);
        mappingControls.SetHidden(false);
        mappingOpenButton.SetEnabled(true);
        return;
    }
    std::string title = controllerValid ? hardwareName : "No device selected";
    const std::string detail =
        controllerValid ? "" : "Connect a Haldmere device to start viewing or editing mappings";
    // Appended to either title, so with neither side selected it reads "No device selected... No
    // software to connect to...".
    if (!clientValid)
        title += "... No software to connect to...";
    mappingTitle.SetStringValue(title);
    mappingTitle.SetHidden(false);
    mappingControls.SetStringValue(detail);
    mappingControls.SetHidden(false);
    mappingType.SetHidden(true);
    mappingOpenButton.SetEnabled(false);
}

void HardwareView::RowSelected(KeyboardTable& table)
{
    // Must come before updatePluginList, which reads this row back as its filter.
    mPluginCTable.setDeviceSelected(table.GetSelectedRow());
    updatePluginList();
    updateContextualInfo();
}

void HardwareView::clientRowSelected()
{
    updateContextualInfo();
}

void HardwareView::doubleClickInTable()
{
    // A negative clicked row means the double click hit no row. The mapping opened is that of the
    // selected row, not of the clicked index.
    const int row = mPluginCTable.GetClickedRow();
    if (mPluginCTable.NumberOfRows() == 0 || row < 0)
        return;
    const long id = Number(mPluginCTable.CellValue(mPluginCTable.GetSelectedRow(), "InstanceID"));
    QuorvelAppImpl::Get()->EditMappingForDevice(int(id), mPluginCTable.deviceSelected() & 0x1FFFFFFF, false);
}

void HardwareView::loadMapping()
{
    const long id = Number(mPluginCTable.selectedRowItemforColumnIdentifier("InstanceID"));
    // The mask keeps the low 29 bits: row 2 stays 2, while -1 for no selection becomes 536870911.
    // The device comes from the keyboard table here, but from the plug-in table's stored row in
    // doubleClickInTable.
    QuorvelAppImpl::Get()->EditMappingForDevice(int(id), keyboardTable.GetSelectedRow() & 0x1FFFFFFF, false);
}

void HardwareView::deviceSetup()
{
    const int k = keyboardTable.GetSelectedRow();
    // The pin has to outlive the device pointer, which is used until its id has been looked up.
    const DeviceList::Pin pin;
    const std::vector<QuorvelDevice*> devices = DeviceList::GetAllPhysicalDevices();
    if (k < 0 || k >= int(devices.size()))
        return;
    QuorvelAppImpl::Get()->ShowDeviceSetup(DeviceList::GetDeviceIdForPhysicalDevice(devices[std::size_t(k)]));
}

void HardwareView::onAutoFocus()
{
    const bool on = autoFocus.GetState() != 0;
    // Set before SavePrefs, so that the saved preferences already contain the new choice.
    QuorvelAppImpl::Get()->SetAutoFocus(on);
    QuorvelAppImpl::Get()->SavePrefs();
    // The user defaults mirror the setting: a value already there is replaced, else the
    // setting only answers as a registered default.
    const char* text = on ? "YES" : "NO";
    if (Platform::UserDefaults::HasValue(AUTOFOCUS_KEY))
        Platform::UserDefaults::SetString(AUTOFOCUS_KEY, text);
    else
        Platform::UserDefaults::RegisterDefault(AUTOFOCUS_KEY, text);
}
