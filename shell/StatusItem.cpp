#include "shell/StatusItem.h"

#include "shell/ShellBridge.h"
#include "platform/ui/EventLoop.h"

#include <atomic>

namespace {

// Only the main thread touches the model and the callback.
StatusItemState g_State;
StatusItemCallback g_Callback = nullptr;
std::atomic<bool> g_Setup{false};

using Items = std::vector<StatusMenuItem>;

StatusMenuItem* FindIn(Items& items, long tag)
{
    for (StatusMenuItem& item : items)
        if (item.tag == tag)
            return &item;
    return nullptr;
}

// The submenus of enabled items first, then the menu itself.
StatusMenuItem* FindParent(long tag)
{
    for (StatusMenuItem& item : g_State.items)
        if (item.enabled && item.hasSubmenu)
            if (StatusMenuItem* found = FindIn(item.submenu, tag))
                return found;
    return FindIn(g_State.items, tag);
}

// Any item with the tag, at any depth.
StatusMenuItem* FindAnywhere(Items& items, long tag)
{
    for (StatusMenuItem& item : items) {
        if (item.tag == tag)
            return &item;
        if (StatusMenuItem* found = FindAnywhere(item.submenu, tag))
            return found;
    }
    return nullptr;
}

void OnMain(std::function<void()> change)
{
    Platform::PostToMainThread(std::move(change));
}

} // namespace

bool SetupStatusItem(StatusItemCallback callback)
{
    g_Setup.store(true);
    OnMain([callback] {
        g_State.exists = true;
        g_State.image = "QuorvelStatus.png";
        g_State.alternateImage = "QuorvelStatusAlt.png";
        g_State.highlightMode = true;
        g_State.menuTitle = "Quorvel";
        g_State.menuEnabled = true;
        g_State.items.clear();
        g_Callback = callback;
    });
    return true;
}

bool IsStatusItemSetup()
{
    return g_Setup.load();
}

bool AddMenuItem(const std::string& title, long tag, long parentTag, bool indent, bool enabled)
{
    OnMain([=] {
        StatusMenuItem item;
        item.title = title;
        item.tag = tag;
        item.indent = indent;
        item.enabled = enabled;
        StatusMenuItem* parent = parentTag >= 0 ? FindParent(parentTag) : nullptr;
        if (parent) {
            parent->hasSubmenu = true;
            parent->submenu.push_back(std::move(item));
        } else {
            g_State.items.push_back(std::move(item));
        }
    });
    return true;
}

bool EditMenuItem(const std::string& title, long tag)
{
    OnMain([=] {
        if (StatusMenuItem* item = FindAnywhere(g_State.items, tag))
            item->title = title;
    });
    return true;
}

bool RemoveSubMenu(long tag)
{
    OnMain([=] {
        if (StatusMenuItem* item = FindAnywhere(g_State.items, tag)) {
            item->submenu.clear();
            item->hasSubmenu = false;
        }
    });
    return true;
}

bool SetMenuItemEnabled(long tag, bool enabled)
{
    OnMain([=] {
        if (StatusMenuItem* item = FindAnywhere(g_State.items, tag))
            item->enabled = enabled;
    });
    return true;
}

namespace StatusItem {

StatusItemState Snapshot()
{
    return g_State;
}

bool Choose(const std::vector<long>& tagPath)
{
    if (tagPath.empty() || tagPath.size() > 3)
        return false;
    Items* level = &g_State.items;
    StatusMenuItem* item = nullptr;
    for (long tag : tagPath) {
        item = level ? FindIn(*level, tag) : nullptr;
        if (!item || !item->enabled)
            return false;
        level = &item->submenu;
    }
    const long tag = item->tag;
    if (tag < 0 || !g_Callback)
        return true;
    switch (tagPath.size()) {
    case 1: g_Callback(tag, -2, 0); break;
    case 2: g_Callback(tagPath[0], tag - 1, 0); break;
    default: g_Callback(tagPath[0], tagPath[1] - 1, tag); break;
    }
    return true;
}

void ResetForTesting()
{
    g_State = {};
    g_Callback = nullptr;
    g_Setup.store(false);
}

} // namespace StatusItem
