#include "platform/ui/DataTable.h"

#include <algorithm>
#include <set>

namespace Platform {

std::string TableValueText(const TableValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<long>(&value))
        return std::to_string(*number);
    return {};
}

bool TableValueLess(const TableValue& a, const TableValue& b)
{
    const auto* x = std::get_if<long>(&a);
    const auto* y = std::get_if<long>(&b);
    if (x && y)
        return *x < *y;
    return TableValueText(a) < TableValueText(b);
}

TableValue DataTable::CellValue(int row, const std::string& column) const
{
    if (row < 0 || row >= NumberOfRows() || !source_.value)
        return {};
    return source_.value(row, column);
}

void DataTable::ReloadData()
{
    ++reloads_;
    const int rows = NumberOfRows();
    selectedRows_.erase(
        std::remove_if(selectedRows_.begin(), selectedRows_.end(), [rows](int row) { return row >= rows; }),
        selectedRows_.end());
    selected_ = selectedRows_.empty() ? -1 : selectedRows_.front();
}

void DataTable::SelectRow(int row)
{
    SelectRows({row});
}

void DataTable::SelectRows(const std::vector<int>& rows)
{
    std::set<int> chosen;
    for (int row : rows)
        if (row >= 0 && row < NumberOfRows() && (multiple_ || chosen.empty()))
            chosen.insert(row);
    std::vector<int> next(chosen.begin(), chosen.end());
    if (next == selectedRows_)
        return;
    selectedRows_ = std::move(next);
    selected_ = selectedRows_.empty() ? -1 : selectedRows_.front();
    if (onSelection_)
        onSelection_();
}

DataTable::SortImage DataTable::GetSortImage(const std::string& column) const
{
    const auto it = sortImages_.find(column);
    return it == sortImages_.end() ? SortImage::None : it->second;
}

void DataTable::ClickRow(int row)
{
    if (IsHidden() || !IsEnabled())
        return;
    clicked_ = row >= 0 && row < NumberOfRows() ? row : -1;
    if (clicked_ >= 0)
        SelectRow(clicked_);
    Fire();
}

void DataTable::ClickRows(const std::vector<int>& rows)
{
    if (IsHidden() || !IsEnabled())
        return;
    SelectRows(rows);
    clicked_ = selected_;
    Fire();
}

void DataTable::DoubleClickRow(int row)
{
    if (IsHidden() || !IsEnabled())
        return;
    clicked_ = row >= 0 && row < NumberOfRows() ? row : -1;
    if (clicked_ >= 0)
        SelectRow(clicked_);
    if (doubleAction_)
        doubleAction_();
}

void DataTable::ClickColumn(const std::string& column)
{
    if (onColumn_)
        onColumn_(column);
}

bool DataTable::KeyDown(int keyCode, bool command)
{
    if (IsHidden() || !IsEnabled() || !onKey_)
        return false;
    return onKey_(keyCode, command);
}

} // namespace Platform
