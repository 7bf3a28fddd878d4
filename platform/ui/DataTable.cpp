#include "platform/ui/DataTable.h"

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
    if (selected_ >= NumberOfRows())
        selected_ = -1;
}

void DataTable::SelectRow(int row)
{
    const int next = row >= 0 && row < NumberOfRows() ? row : -1;
    if (next == selected_)
        return;
    selected_ = next;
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

} // namespace Platform
