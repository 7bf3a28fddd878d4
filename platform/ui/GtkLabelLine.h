#pragma once
// One line of a label as the window draws it: the text, or when it is wider than the
// label, the words that fit and an ellipsis, so that no word is cut in half.
//
// Thread contract: main thread only. Only the Gtk* files include this header.
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace Platform {

class GtkLabelLine {
public:
    // The labels' font on the widget's context (not changed here).
    explicit GtkLabelLine(PangoContext* context);

    // What shows of text in width pixels.
    std::string Fit(const std::string& text, int width) const;
    // Draws the fitted text with its baseline at y.
    void Draw(cairo_t* cr, const std::string& text, double x, double y, int width) const;

private:
    struct Unref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };
    std::unique_ptr<PangoLayout, Unref> layout;
    int Width(const std::string& text) const;
};

} // namespace Platform
