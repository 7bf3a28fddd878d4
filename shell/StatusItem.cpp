#include "shell/StatusItem.h"

#include "shell/ShellBridge.h"
#include "shell/StatusNotifierItem.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// Only the main thread touches the model and the callback.
StatusItemState g_State;
StatusItemCallback g_Callback = nullptr;
std::atomic<bool> g_Setup{false};
// What desktops show of the model: only with a display, on the session bus whenever
// there is one.
std::unique_ptr<StatusNotifierItem> g_Shown;

using Items = std::vector<StatusMenuItem>;

StatusMenuItem* FindIn(Items& items, long tag)
{
    for (StatusMenuItem& item : items)
        if (item.tag == tag)
            return &item;
    return nullptr;
}

// The menu's search: the submenus of enabled items first, depth first, then the menu's
// own items. Submenus under a disabled item are never searched.
StatusMenuItem* FindItem(Items& items, long tag)
{
    for (StatusMenuItem& item : items)
        if (item.enabled && item.hasSubmenu)
            if (StatusMenuItem* found = FindItem(item.submenu, tag))
                return found;
    return FindIn(items, tag);
}

// The status images lie at a fixed place, not looked up in the bundle.
std::string StatusImage(const char* name)
{
    const Platform::Image image =
        Platform::Image::ByReference(std::string("/Applications/QuorvelServer.app/Contents/Resources/") + name);
    return image.IsValid() ? image.path : std::string();
}

// Every change to the model is shown on the desktop; the changes of one rebuild, posted
// together, are shown together, so that a panel rereads the menu once.
void Publish()
{
    static bool s_Pending = false;
    if (!g_Shown || s_Pending)
        return;
    s_Pending = true;
    Platform::PostToMainThread([] {
        s_Pending = false;
        if (g_Shown)
            g_Shown->Show(g_State);
    });
}

void OnMain(std::function<void()> change)
{
    Platform::PostToMainThread([change = std::move(change)] {
        change();
        Publish();
    });
}

void ShowOnDesktop()
{
    if (g_Shown || !Platform::CurrentDesktop().IsOnScreen())
        return;
    g_Shown = StatusNotifierItem::Start(
        [](const std::vector<long>& tagPath) { StatusItem::Choose(tagPath); },
        [](bool open) {
            if (open)
                StatusItem::OpenMenu();
            else
                g_State.menuOpen = false;
        },
        [] {
            // The session's bus goes when the session ends: the server ends with it, in
            // order, as on Quit.
            std::fprintf(stderr, "QuorvelServer: the session bus went away; quitting\n");
            QuitEventLoop();
        });
}

} // namespace

bool SetupStatusItem(StatusItemCallback callback)
{
    g_Setup.store(true);
    OnMain([callback] {
        g_State.exists = true;
        g_State.image = StatusImage("QuorvelStatus.png");
        g_State.alternateImage = StatusImage("QuorvelStatusAlt.png");
        g_State.highlightMode = true;
        g_State.menuTitle = "Quorvel";
        g_State.menuEnabled = true;
        g_State.items.clear();
        g_Callback = callback;
        ShowOnDesktop();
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
        if (!g_State.exists)
            return;
        StatusMenuItem item;
        item.title = title;
        item.tag = tag;
        item.indent = indent;
        item.enabled = enabled;
        StatusMenuItem* parent = parentTag >= 0 ? FindItem(g_State.items, parentTag) : nullptr;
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
        if (StatusMenuItem* item = FindItem(g_State.items, tag))
            item->title = title;
    });
    return true;
}

bool RemoveSubMenu(long tag)
{
    OnMain([=] {
        // An open menu closes first.
        if (g_State.menuOpen) {
            g_State.menuOpen = false;
            ++g_State.trackingStops;
        }
        if (StatusMenuItem* item = FindItem(g_State.items, tag)) {
            item->submenu.clear();
            item->hasSubmenu = false;
        }
    });
    return true;
}

bool SetMenuItemEnabled(long tag, bool enabled)
{
    OnMain([=] {
        if (StatusMenuItem* item = FindItem(g_State.items, tag))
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
    g_State.menuOpen = false;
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

void OpenMenu()
{
    g_State.menuOpen = g_State.exists;
}

void ResetForTesting()
{
    g_State = {};
    g_Callback = nullptr;
    g_Setup.store(false);
    g_Shown.reset();
}

} // namespace StatusItem
