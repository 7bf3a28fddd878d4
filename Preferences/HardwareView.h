#pragma once
// The hardware page of the preferences window: the connected controllers, and for the
// selected one the clients whose mappings it can show, with a description of the pair,
// a button that opens the mapping in the view, one that opens the controller's setup
// page, and the auto-focus check box.
//
// Thread contract: main thread only.
#include "platform/ui/Controls.h"
#include "platform/ui/DataTable.h"
#include "platform/ui/Nib.h"

#include <map>
#include <string>
#include <vector>

using TableRowItem = std::map<std::string, Platform::TableValue>;

class HardwareView;

// A table that serves its own rows by column identifier.
class ItemTable : public Platform::DataTable {
public:
    explicit ItemTable(std::vector<std::string> columns);
    std::vector<TableRowItem>& items() { return rows; }
    void setItems(std::vector<TableRowItem> items) { rows = std::move(items); }
    // Appends and reloads.
    void addRow(TableRowItem row);
    void removeRow(int index);
    // The selected row's value for the key; empty without a selection.
    Platform::TableValue selectedRowItemforColumnIdentifier(const std::string& key) const;

protected:
    // What a cell shows of a row's value: the value itself unless a table words it.
    virtual Platform::TableValue Shown(const std::string& column, const Platform::TableValue& value) const
    {
        (void)column;
        return value;
    }

    std::vector<TableRowItem> rows;
};

// The controllers; rows are 100 points high.
class KeyboardTable : public ItemTable {
public:
    KeyboardTable();
    // Rows with "HardwareIcon" holding the icon's file name, and "HardwareName".
    void PopulateTable(const std::vector<TableRowItem>& controllers);
    void setHardwareViewDelegate(HardwareView* page) { hardwareDelegate = page; }
    void tableViewSelectionDidChange();

private:
    HardwareView* hardwareDelegate = nullptr;
};

// The clients of the controller the list was made for; sortable by column.
class ConnectedPluginsTable : public ItemTable {
public:
    ConnectedPluginsTable();
    void PopulateTable(const std::vector<TableRowItem>& clients);
    // Appends without reloading.
    void addRow(TableRowItem row) { rows.push_back(std::move(row)); }
    void tableViewDidClickTableColumn(const std::string& column);
    int deviceSelected() const { return selectedDevice; }
    void setDeviceSelected(int row) { selectedDevice = row; }
    bool isSortDescending() const { return sortDescending; }

private:
    std::string lastColumn;
    bool sortDescending = false;
    int selectedDevice = 0;
};

class HardwareView : public Platform::NibOwner {
public:
    HardwareView();
    void awakeFromNib();
    void viewDidMoveToWindow();

    void updateDevicesMenu();
    void updatePluginList();
    void updateContextualInfo();
    void RowSelected(KeyboardTable& table);
    void clientRowSelected();
    void doubleClickInTable();
    void loadMapping();
    void deviceSetup();
    void onAutoFocus();
    void onFocusDevice() {}

    // Outlets.
    Platform::Button autoFocus;
    ConnectedPluginsTable mPluginCTable;
    KeyboardTable keyboardTable;
    Platform::TextField mappingTitle, mappingType, mappingControls;
    Platform::Button mappingOpenButton, deviceSetupButton;

private:
    int selectedDevice = -1;
};
