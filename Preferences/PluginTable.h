#pragma once
// The plug-in table of the software page: the plug-ins of one format, filled from one
// plug-in manager, sortable by a click on a column header, switching the wrapping of the
// selected rows (several at once) on the space bar. It never touches files: every change
// goes through the manager. Rows are reselected by plug-in, not by position, so that a
// sort never moves the selection onto other plug-ins. Removing wrappers is asked first
// (sessions saved with them lose the plug-in), and what could not be changed is said,
// with the cause.
//
// Thread contract: main thread only.
#include "platform/ui/DataTable.h"

#include <string>
#include <vector>

class IPluginManager;

class PluginTable : public Platform::DataTable {
public:
    struct Row {
        bool enabled = false;       // the "Enabled" cell's state
        bool enabledCell = false;   // whether that cell can be clicked
        std::string plugin;         // "Plug-in"
        std::string notes;          // "Notes"
        std::string path;           // "Path"
        long index = 0;             // "Index"
        std::string state;          // "State": "1" or "0"
    };
    struct SortDescriptor {
        std::string key;
        bool ascending = true;
    };

    PluginTable();

    void populateTableWith(IPluginManager* manager);
    void enablePlug();
    std::vector<Row>& items() { return m_Items; }
    void setItems(std::vector<Row> rows);
    void addRow(Row row) { m_Items.push_back(std::move(row)); }
    void removeRow(int row);
    // The selected row's value for the key; nothing without a selection.
    Platform::TableValue selectedRowItemforColumnIdentifier(const std::string& key) const;
    // Reloads, then sorts, keeping the selected plug-ins selected.
    void reloadData();
    void tableViewDidClickTableColumn(const std::string& column);
    // Command-A (Control-A on Linux) selects every row; the space bar switches the
    // selected rows. Whether the key was one of those.
    bool keyDown(int keyCode, bool command);

    // Selection of several rows (positions in the sorted rows, ascending).
    void selectRows(const std::vector<int>& rows, bool extend);
    const std::vector<int>& selectedRows() const { return GetSelectedRows(); }
    const SortDescriptor& sortDescriptor() const { return m_Sort; }
    IPluginManager* Source() const { return mPluginManager; }

private:
    static Platform::TableValue Value(const Row& row, const std::string& key);
    void Sort();
    // Whether the user lets the wrappers of those rows go.
    bool mayRemoveWrappers(const std::vector<int>& rows) const;
    // Says which plug-ins could not be changed, and why.
    static void reportFailures(const std::string& heading, const std::vector<std::string>& failures);

    std::vector<Row> m_Items;
    IPluginManager* mPluginManager = nullptr;
    std::string lastColumn;
    bool m_SortFlag = false;
    SortDescriptor m_Sort;
};
