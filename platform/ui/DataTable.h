#pragma once
// A table of rows whose cells its data source gives by column identifier, headless:
// selection (of one row, or of several where the table allows it), row height, the sort
// picture of each column, and the actions of a click, a double click, a change of
// selection, a click on a column header and a key pressed in the table. Tests work it as
// the user through the hooks marked so.
//
// Thread contract: main thread only.
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace Platform {

using TableValue = std::variant<std::monostate, std::string, long, Image>;
// The text of a value: the text itself, the number in decimal, "" otherwise.
std::string TableValueText(const TableValue& value);
// Orders two values: numbers by value, everything else by text.
bool TableValueLess(const TableValue& a, const TableValue& b);

class DataTable : public ControlBase {
public:
    enum class SortImage { None, Ascending, Descending };

    struct DataSource {
        std::function<int()> rowCount;
        std::function<TableValue(int row, const std::string& column)> value;
    };

    explicit DataTable(std::vector<std::string> columns = {}) : columns_(std::move(columns)) {}
    void SetDataSource(DataSource source) { source_ = std::move(source); }
    const std::vector<std::string>& Columns() const { return columns_; }
    int NumberOfRows() const { return source_.rowCount ? source_.rowCount() : 0; }
    TableValue CellValue(int row, const std::string& column) const;

    // Reads the rows again (counted); a selection past the rows goes.
    void ReloadData();
    int Reloads() const { return reloads_; }
    // Selects a row (-1 none); a row outside the table selects nothing. The change of
    // selection is reported as the user's would be.
    void SelectRow(int row);
    int GetSelectedRow() const { return selected_; }
    // Several rows at once, where the table allows it (else the first of them): those
    // inside the table, ascending; the first is the selected row. Reported as SelectRow.
    void SetAllowsMultipleSelection(bool allows) { multiple_ = allows; }
    bool AllowsMultipleSelection() const { return multiple_; }
    void SelectRows(const std::vector<int>& rows);
    const std::vector<int>& GetSelectedRows() const { return selectedRows_; }
    void SetRowHeight(double height) { rowHeight_ = height; }
    double GetRowHeight() const { return rowHeight_; }
    void SetSortImage(const std::string& column, SortImage image) { sortImages_[column] = image; }
    SortImage GetSortImage(const std::string& column) const;
    // The row of the last click, -1 outside the rows.
    int GetClickedRow() const { return clicked_; }

    void SetOnSelectionChange(std::function<void()> fn) { onSelection_ = std::move(fn); }
    void SetDoubleAction(std::function<void()> fn) { doubleAction_ = std::move(fn); }
    void SetOnColumnClick(std::function<void(const std::string&)> fn) { onColumn_ = std::move(fn); }
    // A key pressed while the table has the keyboard: its virtual key code and whether the
    // command key (Control on Linux) is held; true when the table took the key.
    using KeyHandler = std::function<bool(int keyCode, bool command)>;
    void SetOnKeyDown(KeyHandler fn) { onKey_ = std::move(fn); }

    // Tests, as the user: a click on a row (-1 below the rows): selection, then the action.
    void ClickRow(int row);
    // Clicks with Control or Shift held that leave those rows selected, then the action.
    void ClickRows(const std::vector<int>& rows);
    void DoubleClickRow(int row);
    void ClickColumn(const std::string& column);
    // Whether the table took the key.
    bool KeyDown(int keyCode, bool command);

private:
    std::vector<std::string> columns_;
    DataSource source_;
    int reloads_ = 0;
    int selected_ = -1;
    std::vector<int> selectedRows_;
    bool multiple_ = false;
    int clicked_ = -1;
    double rowHeight_ = 17;
    std::map<std::string, SortImage> sortImages_;
    std::function<void()> onSelection_, doubleAction_;
    std::function<void(const std::string&)> onColumn_;
    KeyHandler onKey_;
};

} // namespace Platform
