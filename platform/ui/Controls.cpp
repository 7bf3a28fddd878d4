#include "platform/ui/Controls.h"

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
        if (formatter_ && !formatter_(proposed)) {
            ++refused;
            continue;
        }
        text_ = proposed;
        selectedAll_ = false;
    }
    return refused;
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
    selected_ = -1;
}

void PopUpButton::AddItems(const std::vector<std::string>& titles)
{
    items_.insert(items_.end(), titles.begin(), titles.end());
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

void PopUpButton::Choose(int index)
{
    if (IsHidden() || !IsEnabled() || index < 0 || index >= int(items_.size()))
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

} // namespace Platform
