#pragma once
// The controls of a window model on screen: an entry over every editable field, a
// button, pop-up, list or row of tabs over every control the model places, and the
// model's toolbar above the content. Each widget shows its model and hands the user's
// work to it as the model's own user hooks do; the labels (fields that do not edit) are
// drawn by the window.
//
// Thread contract: main thread only. Only the Gtk* files include this header.
#include "platform/ui/NativeWindow.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

namespace Platform {

class GtkControlLayer {
public:
    // Widgets go over the overlay's main child; the toolbar is packed first into the box;
    // focusHome takes the keyboard when a focused field goes.
    GtkControlLayer(NativeWindow& model, GtkWidget* overlay, GtkWidget* box, GtkWidget* focusHome);
    ~GtkControlLayer();
    GtkControlLayer(const GtkControlLayer&) = delete;
    GtkControlLayer& operator=(const GtkControlLayer&) = delete;

    // Brings every widget in line with its model: made, placed, shown, filled.
    void Sync();
    // The texts of the fields that do not edit, where they lie in the content.
    void DrawLabels(cairo_t* cr, bool light) const;

private:
    struct Placed {
        ControlBase* control;
        Rect frame;
        bool shown;
    };
    std::vector<Placed> Everything() const;
    // The fields that do not edit and show a text, where they lie in the content.
    struct ShownLabel {
        const TextField* field;
        Rect place;
        int index;  // among Everything()
    };
    std::vector<ShownLabel> Labels() const;
    Rect InContent(Rect frame) const;
    GtkWidget* Make(ControlBase* control);
    void Fill(ControlBase* control, GtkWidget* widget);
    void SyncToolbar();
    void Disconnect(GtkWidget* widget);
    void Drop(GtkWidget* widget);
    ControlBase* ControlOf(GtkWidget* widget) const;
    // The drawing area takes the keyboard focus (keys then reach the page).
    void GiveKeyboardToPage();
    // After the user worked a widget: its action may have changed any model.
    void Acted();

    static void OnInsertText(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer data);
    static void OnEntryChanged(GtkEditable* editable, gpointer data);
    static void OnEntryActivate(GtkEntry* entry, gpointer data);
    static gboolean OnEntryFocusOut(GtkWidget* entry, GdkEventFocus*, gpointer data);
    static void OnButtonClicked(GtkButton* button, gpointer data);
    static void OnComboChanged(GtkComboBox* combo, gpointer data);
    static void OnRowSelected(GtkTreeSelection* selection, gpointer data);
    static void OnTabClicked(GtkButton* tab, gpointer data);
    static void OnToolClicked(GtkToolButton* item, gpointer data);
    // With a widget map asked for: the places of the toolbar's items.
    static gboolean OnMapTimer(gpointer data);

    NativeWindow& model;
    GtkWidget* overlay;
    GtkWidget* box;
    GtkWidget* focusHome;
    GtkWidget* toolbar = nullptr;
    std::map<ControlBase*, GtkWidget*> widgets;
    std::map<ControlBase*, std::vector<std::string>> shownItems;  // of pop-ups and lists
    bool syncing = false;  // the model sets a widget: no echo back
    guint mapTimer = 0;
};

} // namespace Platform
