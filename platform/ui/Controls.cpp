#include "platform/ui/Controls.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace Platform {

void ControlBase::Fire()
{
    if (!hidden_ && enabled_ && action_)
        action_();
}

int TextField::Type(const std::string& characters)
{
    int refused = 0;
    for (const char c : characters) {
        const std::string proposed = selectedAll_ ? std::string(1, c) : text_ + c;
        if (!Accepts(proposed)) {
            ++refused;
            continue;
        }
        text_ = proposed;
        selectedAll_ = false;
    }
    return refused;
}

void TextField::UserChanged(const std::string& text)
{
    text_ = text;
    selectedAll_ = false;
    if (continuous_)
        Fire();
}

void TextField::PressReturn()
{
    Fire();
    EndEditing();
}

void TextField::EndEditing()
{
    // The handler may remove this field: it runs from a copy, and nothing of the field
    // is touched after it.
    const std::function<void()> fn = onEnd_;
    if (fn)
        fn();
}

void Button::Click()
{
    if (IsHidden() || !IsEnabled())
        return;
    if (toggle_)
        state_ = state_ ? 0 : 1;
    Fire();
}

void PopUpButton::RemoveAllItems()
{
    items_.clear();
    itemEnabled_.clear();
    selected_ = -1;
}

void PopUpButton::AddItems(const std::vector<std::string>& titles)
{
    items_.insert(items_.end(), titles.begin(), titles.end());
    itemEnabled_.resize(items_.size(), true);
    if (selected_ < 0 && !items_.empty())
        selected_ = 0;
}

void PopUpButton::SelectItem(int index)
{
    selected_ = index >= 0 && index < int(items_.size()) ? index : -1;
}

std::string PopUpButton::GetSelectedTitle() const
{
    return selected_ >= 0 ? items_[std::size_t(selected_)] : std::string();
}

void PopUpButton::SetItemEnabled(int index, bool enabled)
{
    if (index >= 0 && index < int(itemEnabled_.size()))
        itemEnabled_[std::size_t(index)] = enabled;
}

bool PopUpButton::IsItemEnabled(int index) const
{
    return index >= 0 && index < int(itemEnabled_.size()) && itemEnabled_[std::size_t(index)];
}

void PopUpButton::Choose(int index)
{
    if (IsHidden() || !IsEnabled() || !IsItemEnabled(index))
        return;
    selected_ = index;
    Fire();
}

Toolbar::Item* Toolbar::Find(int tag)
{
    for (Item& item : items_)
        if (item.tag == tag)
            return &item;
    return nullptr;
}

void Toolbar::Click(int tag)
{
    const Item* item = Find(tag);
    if (item && item->enabled && action_)
        action_(tag);
}

void Stepper::SetRange(int minimum, int maximum)
{
    min_ = minimum;
    max_ = maximum;
    SetIntValue(value_);
}

void Stepper::SetIntValue(int value)
{
    value_ = std::clamp(value, min_, max_);
}

void Stepper::StepUp()
{
    SetIntValue(value_ + 1);
    Fire();
}

void Stepper::StepDown()
{
    SetIntValue(value_ - 1);
    Fire();
}

void ComboBox::ReloadData()
{
    entries_.clear();
    const int n = source_.count ? source_.count() : 0;
    for (int i = 0; i < n; ++i)
        entries_.push_back(source_.value ? source_.value(i) : std::string());
    if (selected_ >= int(entries_.size()))
        selected_ = -1;
}

void ComboBox::SelectItem(int index)
{
    selected_ = index >= 0 && index < int(entries_.size()) ? index : -1;
}

void ComboBox::Choose(int index)
{
    if (IsHidden() || !IsEnabled() || index < 0 || index >= int(entries_.size()))
        return;
    selected_ = index;
    Fire();
}

Matrix::Matrix(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(std::size_t(rows * columns))
{
}

void Matrix::SetCellState(int row, int column, int state)
{
    if (row >= 0 && row < rows_ && column >= 0 && column < columns_) {
        cells_[std::size_t(row * columns_ + column)].state = state;
        ++updates_;
    }
}

int Matrix::GetCellState(int row, int column) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
        return 0;
    return cells_[std::size_t(row * columns_ + column)].state;
}

void Matrix::SetCellTag(int row, int column, int tag)
{
    if (row >= 0 && row < rows_ && column >= 0 && column < columns_)
        cells_[std::size_t(row * columns_ + column)].tag = tag;
}

int Matrix::GetCellTag(int row, int column) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
        return 0;
    return cells_[std::size_t(row * columns_ + column)].tag;
}

void Matrix::ClickCellWithTag(int tag)
{
    if (IsHidden() || !IsEnabled())
        return;
    for (Cell& cell : cells_) {
        if (cell.tag == tag) {
            cell.state = cell.state ? 0 : 1;
            selectedTag_ = tag;
            Fire();
            return;
        }
    }
}

bool TextView::ReadRTFDFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    text_ = text.str();
    path_ = path;
    return true;
}

void TabView::SelectTab(int index)
{
    if (index >= 0 && index < count_)
        selected_ = index;
}

void TabView::Choose(int index)
{
    if (IsHidden() || !IsEnabled() || index < 0 || index >= count_)
        return;
    selected_ = index;
    Fire();
}

} // namespace Platform
