/*
 * Joins the lines of several owners and writes them to the file named by QUORVEL_WIDGET_MAP. A
 * caller finds a widget's place with ScreenBox, formats it with AddWidgetMapLine and hands the
 * lines to SetWidgetMapPart, under a pointer that serves only as a key. A changed or dropped part
 * rewrites the whole file; without the variable nothing is stored.
 */
#include "platform/ui/GtkWidgetMap.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace Platform {
namespace {

const char* MapPath()
{
    const char* path = std::getenv("QUORVEL_WIDGET_MAP");
    // An empty value counts as unset.
    return path && *path ? path : nullptr;
}

// Kept past the static destructors: windows may still go after them at exit.
std::map<const void*, std::string>& Parts()
{
    static auto* parts = new std::map<const void*, std::string>;
    return *parts;
}

void Write()
{
    const char* path = MapPath();
    if (!path)
        return;
    std::string map;
    for (const auto& [owner, lines] : Parts())
        map += lines;
    const std::string temporary = std::string(path) + ".new";
    if (FILE* f = std::fopen(temporary.c_str(), "w")) {
        std::fwrite(map.data(), 1, map.size(), f);
        std::fclose(f);
        // The rename replaces the old file in one step, after the new one is closed.
        std::rename(temporary.c_str(), path);
    }
}

} // namespace

bool WidgetMapWanted()
{
    return MapPath() != nullptr;
}

// A widget without a window of its own is placed in its parent's.
bool ScreenBox(GtkWidget* w, GdkRectangle& box)
{
    if (!gtk_widget_get_mapped(w) || !gtk_widget_is_visible(w))
        return false;
    GdkWindow* window = gtk_widget_get_window(w);
    if (!window)
        return false;
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    // Such a widget's allocation is relative to the window it shares: origin 100 and a.x 20 give
    // 120.
    if (!gtk_widget_get_has_window(w)) {
        x += a.x;
        y += a.y;
    }
    box = {x, y, a.width, a.height};
    return true;
}

void AddWidgetMapLine(std::ostringstream& out, const std::string& name, const GdkRectangle& box, bool enabled,
                      const std::string& text)
{
    out << name << ' ' << box.x << ' ' << box.y << ' ' << box.width << ' ' << box.height << ' ' << (enabled ? 1 : 0);
    if (!text.empty())
        out << ' ' << text;
    out << '\n';
}

void SetWidgetMapPart(const void* owner, const std::string& lines)
{
    if (!MapPath())
        return;
    std::string& part = Parts()[owner];
    // Unchanged lines cost no file write, so callers may hand them in on each redraw.
    if (part == lines)
        return;
    part = lines;
    Write();
}

void DropWidgetMapPart(const void* owner)
{
    // An owner that stored nothing erases nothing, and the file stays untouched.
    if (Parts().erase(owner) > 0)
        Write();
}

} // namespace Platform
