#include "server/view/osx/OSXPopupMenu.h"

#include "server/view/osx/OSXTextEdit.h"

PopupMenu* PopupMenu::Create()
{
    return new OSXPopupMenu();
}

void OSXPopupMenu::ClearItems()
{
    std::lock_guard<std::mutex> hold(lock);
    menu.Items().clear();
    selectedTag = -1;
    added = 0;
}

void OSXPopupMenu::AddItem(const std::string& text, bool checked)
{
    std::lock_guard<std::mutex> hold(lock);
    // The tag is the insertion position plus 1: removals leave the other tags alone.
    const int tag = ++added;
    menu.Items().push_back({text, checked, true, tag});
    if (checked)
        selectedTag = tag;
}

void OSXPopupMenu::RemoveItem(int index)
{
    std::lock_guard<std::mutex> hold(lock);
    auto& items = menu.Items();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->tag == index + 1) {
            items.erase(it);
            return;
        }
}

std::string OSXPopupMenu::GetItemText(int index) const
{
    std::lock_guard<std::mutex> hold(lock);
    if (index < 0)
        return {};
    for (const auto& item : menu.Items())
        if (item.tag == index + 1)
            return ToCaptionASCII(item.title);
    return {};
}

void OSXPopupMenu::SetItemText(int index, const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock);
    if (index < 0)
        return;
    if (Platform::ContextMenu::Item* item = menu.FindTag(index + 1))
        item->title = text;
}

void OSXPopupMenu::SelectLocked(int index)
{
    if (selectedTag > 0)
        if (Platform::ContextMenu::Item* item = menu.FindTag(selectedTag))
            item->on = false;
    if (Platform::ContextMenu::Item* item = menu.FindTag(index + 1))
        item->on = true;
    selectedTag = index + 1;
}

void OSXPopupMenu::SetSelection(int index)
{
    std::lock_guard<std::mutex> hold(lock);
    SelectLocked(index);
}

int OSXPopupMenu::GetSelection() const
{
    std::lock_guard<std::mutex> hold(lock);
    return selectedTag - 1;
}

bool OSXPopupMenu::Show(ViewWindow*, double, double)
{
    Platform::ContextMenu shown;
    int current = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        shown = menu;
        current = selectedTag;
    }
    const int tag = shown.PopUp();
    if (tag == 0 || tag == current)
        return false;
    std::lock_guard<std::mutex> hold(lock);
    SelectLocked(tag - 1);
    return true;
}

std::vector<Platform::ContextMenu::Item> OSXPopupMenu::Items() const
{
    std::lock_guard<std::mutex> hold(lock);
    return menu.Items();
}
