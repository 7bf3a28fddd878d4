#pragma once
// The places of named widgets on the screen, for tests (QUORVEL_WIDGET_MAP): every
// window of the process hands in its part, "name x y w h enabled [text]" lines, and the
// file holds all parts together, written whole so that a reader never sees half of it.
// A name holds no space (the reader splits the line at spaces).
//
// Thread contract: main thread only. Only the Gtk* files include this header.
#include <gtk/gtk.h>

#include <sstream>
#include <string>

namespace Platform {

// Whether a test asked for the map.
bool WidgetMapWanted();
// Where a shown widget lies on the screen; false for a hidden or unrealised one.
bool ScreenBox(GtkWidget* w, GdkRectangle& box);
void AddWidgetMapLine(std::ostringstream& out, const std::string& name, const GdkRectangle& box, bool enabled,
                      const std::string& text = "");
// The owner's lines now, in place of those it gave before; DropWidgetMapPart when it goes.
void SetWidgetMapPart(const void* owner, const std::string& lines);
void DropWidgetMapPart(const void* owner);

} // namespace Platform
