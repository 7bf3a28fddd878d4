/*
 * Keeps the items, the selected tag and a running count in one shared state behind a mutex, and
 * pops up a copy of the menu. Callers speak in insertion positions while the state stores tags,
 * one higher, so the methods convert on the way in and out. Show holds the mutex only to take the
 * copy and later to record the choice, never while the menu is open.
 */
#include "server/view/osx/OSXPopupMenu.h"

#include "server/view/ViewWindow.h"
#include "server/view/osx/OSXTextEdit.h"

PopupMenu* PopupMenu::Create()
{
    return new OSXPopupMenu();
}

void OSXPopupMenu::ClearItems()
{
    std::lock_guard<std::mutex> hold(state->lock);
    state->menu.Items().clear();
    state->selectedTag = -1;
    // Restarting the count gives the next item tag 1, so positions begin at 0 again.
    state->added = 0;
}

void OSXPopupMenu::AddItem(const std::string& text, bool checked)
{
    std::lock_guard<std::mutex> hold(state->lock);
    // The tag is the insertion position plus 1: removals leave the other tags alone.
    const int tag = ++state->added;
    state->menu.Items().push_back({text, checked, true, tag});
    if (checked)
        state->selectedTag = tag;
}

void OSXPopupMenu::RemoveItem(int index)
{
    std::lock_guard<std::mutex> hold(state->lock);
    auto& list = state->menu.Items();
    // Looks for the tag, not the place in the list: after adding A, B and C and removing 0, index
    // 2 still finds C by its tag 3.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->tag == index + 1) {
            list.erase(it);
            // Leaves at once, as erasing has invalidated the iterator.
            return;
        }
}

std::string OSXPopupMenu::GetItemText(int index) const
{
    std::lock_guard<std::mutex> hold(state->lock);
    // Index -1 would ask for tag 0, which AddItem never gives out.
    if (index < 0)
        return {};
    for (const auto& item : state->menu.Items())
        if (item.tag == index + 1)
            return ToCaptionASCII(item.title);
    return {};
}

void OSXPopupMenu::SetItemText(int index, const std::string& text)
{
    std::lock_guard<std::mutex> hold(state->lock);
    if (index < 0)
        return;
    if (Platform::ContextMenu::Item* item = state->menu.FindTag(index + 1))
        item->title = text;
}

// The caller must already hold the lock, which is not recursive. The old mark goes before the new
// one is set, so choosing the same item again leaves it marked. Index -1 clears the mark and
// stores 0.
void OSXPopupMenu::State::SelectLocked(int index)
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
    std::lock_guard<std::mutex> hold(state->lock);
    state->SelectLocked(index);
}

int OSXPopupMenu::GetSelection() const
{
    std::lock_guard<std::mutex> hold(state->lock);
    return state->selectedTag - 1;
}

bool OSXPopupMenu::Show(ViewWindow* window, double, double)
{
    // Kept by this call: this menu may be destroyed before the user has chosen.
    const std::shared_ptr<State> kept = state;
    Platform::ContextMenu shown;
    int current = 0;
    {
        std::lock_guard<std::mutex> hold(kept->lock);
        // The copy lets the other methods change the items while the menu is open.
        shown = kept->menu;
        current = kept->selectedTag;
    }
    int tag = 0;
    const auto popUp = [&] { tag = shown.PopUp(); };
    if (window)
        window->RunUnlocked(popUp);
    else
        popUp();
    // Tag 0 means nothing was picked. The other test uses the selection as it was when the menu
    // opened, so picking the item already marked then reports no change.
    if (tag == 0 || tag == current)
        return false;
    std::lock_guard<std::mutex> hold(kept->lock);
    kept->SelectLocked(tag - 1);
    return true;
}

std::vector<Platform::ContextMenu::Item> OSXPopupMenu::Items() const
{
    std::lock_guard<std::mutex> hold(state->lock);
    return state->menu.Items();
}
