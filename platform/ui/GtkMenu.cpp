// A context menu on screen: a GTK menu at the pointer, where the event that asked for it
// happened. The caller waits for the choice, as for a native context menu, while the
// main loop serves on (windows draw, posted work runs).
#include "platform/ui/GtkDesktop.h"
#include "platform/ui/GtkWidgetMap.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace Platform {
namespace {

// How far inside the current item a pop-up menu opens under the pointer.
constexpr int kPointerInset = 8;

std::mutex g_ItemsLock;
std::vector<MenuItemPlace> g_Items;  // of the menu on screen
std::atomic<unsigned> g_MenusShown{0};
std::vector<GtkWidget*> g_Open;  // menus waiting for a choice; main thread

struct Tracking {
    GMainLoop* loop = nullptr;
    int chosen = 0;
};

// Where the items lie once the menu is drawn, for tests that click them.
gboolean RecordItems(GtkWidget* menu, cairo_t*, gpointer)
{
    GtkWidget* top = gtk_widget_get_toplevel(menu);
    GdkWindow* window = gtk_widget_get_window(top);
    if (!window)
        return FALSE;
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    std::vector<MenuItemPlace> items;
    std::ostringstream lines;  // for tests in another process: "menu:" and the label
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next) {
        GtkWidget* item = GTK_WIDGET(c->data);
        int x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(item, top, 0, 0, &x, &y))
            continue;
        GtkAllocation a;
        gtk_widget_get_allocation(item, &a);
        items.push_back({gtk_menu_item_get_label(GTK_MENU_ITEM(item)),
                         {double(ox + x), double(oy + y), double(a.width), double(a.height)},
                         GTK_IS_CHECK_MENU_ITEM(item) != FALSE});
        std::string name = "menu:" + items.back().label;
        std::replace(name.begin(), name.end(), ' ', '_');
        AddWidgetMapLine(lines, name, {ox + x, oy + y, a.width, a.height}, gtk_widget_is_sensitive(item));
    }
    g_list_free(children);
    SetWidgetMapPart(&g_Items, lines.str());
    std::lock_guard<std::mutex> hold(g_ItemsLock);
    g_Items = std::move(items);
    return FALSE;
}

// The first item that is on (the current value of a pop-up menu); null without one.
// above: from the menu's top to that item's middle; left: to the items' left edge.
GtkWidget* CurrentItem(GtkWidget* menu, const ContextMenu& model, int& above, int& left)
{
    GtkStyleContext* style = gtk_widget_get_style_context(menu);
    GtkBorder border{}, padding{};
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
    above = border.top + padding.top;
    left = border.left + padding.left;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* current = nullptr;
    std::size_t i = 0;
    for (GList* c = children; c && i < model.Items().size(); c = c->next, ++i) {
        int height = 0;
        gtk_widget_get_preferred_height(GTK_WIDGET(c->data), nullptr, &height);
        if (model.Items()[i].on) {
            current = GTK_WIDGET(c->data);
            above += height / 2;
            break;
        }
        above += height;
    }
    g_list_free(children);
    return current;
}

// The current item of a shown menu and the height the menu had when it was last put in
// view.
struct InView {
    GtkWidget* current;
    int height = -1;
};

void KeepCurrentInView(GtkWidget* menu, GdkRectangle* allocation, gpointer data)
{
    auto* inView = static_cast<InView*>(data);
    if (allocation->height == inView->height)
        return;
    inView->height = allocation->height;
    if (!gtk_widget_get_visible(menu))
        return;
    // Selecting the item that is selected already does nothing, not even the scroll.
    gtk_menu_shell_deselect(GTK_MENU_SHELL(menu));
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), inView->current);
}

void ForgetItems()
{
    DropWidgetMapPart(&g_Items);
    std::lock_guard<std::mutex> hold(g_ItemsLock);
    g_Items.clear();
}

} // namespace

int RunGtkMenu(const ContextMenu& menu)
{
    ++g_MenusShown;
    GtkWidget* shown = gtk_menu_new();
    g_object_ref_sink(shown);
    Tracking tracking;
    // A choice among values marks the current one; a menu of actions has none and shows
    // no check boxes.
    const bool choice = std::any_of(menu.Items().begin(), menu.Items().end(),
                                    [](const ContextMenu::Item& item) { return item.on; });
    for (const ContextMenu::Item& item : menu.Items()) {
        GtkWidget* entry = choice ? gtk_check_menu_item_new_with_label(item.title.c_str())
                                  : gtk_menu_item_new_with_label(item.title.c_str());
        if (choice)
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.on);
        gtk_widget_set_sensitive(entry, item.enabled);
        g_object_set_data(G_OBJECT(entry), "tracking", &tracking);
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer tag) {
                             static_cast<Tracking*>(g_object_get_data(G_OBJECT(chosen), "tracking"))->chosen =
                                 GPOINTER_TO_INT(tag);
                         }),
                         GINT_TO_POINTER(item.tag));
        gtk_menu_shell_append(GTK_MENU_SHELL(shown), entry);
    }
    gtk_widget_show_all(shown);
    tracking.loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(shown, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                         g_main_loop_quit(static_cast<Tracking*>(data)->loop);
                     }),
                     &tracking);
    g_signal_connect_after(shown, "draw", G_CALLBACK(RecordItems), nullptr);
    // A menu with a current value opens as a combo box's list does: that item under the
    // pointer, the menu slid and shrunk onto the screen (never flipped, which would move
    // the item away), and the item in view and highlighted where the menu must scroll.
    int above = 0, left = 0;
    GtkWidget* current = CurrentItem(shown, menu, above, left);
    if (current)
        g_object_set(shown, "anchor-hints", GdkAnchorHints(GDK_ANCHOR_SLIDE | GDK_ANCHOR_RESIZE), "rect-anchor-dx",
                     -(left + kPointerInset), "rect-anchor-dy", -above, nullptr);
    // The X server shrinks a menu taller than the screen after it was shown, at a moment
    // of its own: the item is brought into view again whenever the menu's height changes
    // (scrolling by the user changes none).
    InView inView{current};
    if (current)
        g_signal_connect_after(shown, "size-allocate", G_CALLBACK(KeepCurrentInView), &inView);
    GdkEvent* trigger = gtk_get_current_event();
    gtk_menu_popup_at_pointer(GTK_MENU(shown), trigger);
    if (trigger)
        gdk_event_free(trigger);
    if (current && gtk_widget_get_visible(shown))
        gtk_menu_shell_select_item(GTK_MENU_SHELL(shown), current);
    // The item's activation follows the menu's deactivation in the same turn.
    if (gtk_widget_get_visible(shown)) {
        g_Open.push_back(shown);
        g_main_loop_run(tracking.loop);
        std::erase(g_Open, shown);
    }
    ForgetItems();
    g_signal_handlers_disconnect_matched(shown, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &tracking);
    g_signal_handlers_disconnect_matched(shown, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &inView);
    gtk_widget_destroy(shown);
    g_object_unref(shown);
    g_main_loop_unref(tracking.loop);
    return tracking.chosen;
}

void EndGtkMenus()
{
    // A copy: each menu's end takes it off the list.
    const std::vector<GtkWidget*> open = g_Open;
    for (GtkWidget* menu : open)
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}

unsigned GtkMenusShown()
{
    return g_MenusShown;
}

std::vector<MenuItemPlace> ShownMenuItems()
{
    std::lock_guard<std::mutex> hold(g_ItemsLock);
    return g_Items;
}

} // namespace Platform
