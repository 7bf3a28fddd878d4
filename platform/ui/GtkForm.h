#pragma once
// A window's form (platform/ui/Form.h) as GTK widgets: built once, each widget bound to
// its control model. The user's input goes to the model through its user hooks, and
// Refresh shows the models' state again (texts, states, selections, which controls are
// enabled and shown). With QUORVEL_WIDGET_MAP set (tests only) every named widget's
// place on the screen, and each table cell's, is written to that file as
// "name x y w h enabled" lines (a table cell's text after them), so that a test
// finds what to click.
//
// Thread contract: main thread only.
#include "platform/ui/Form.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class GtkForm {
public:
    explicit GtkForm(const FormNode& root);
    ~GtkForm();
    GtkForm(const GtkForm&) = delete;
    GtkForm& operator=(const GtkForm&) = delete;

    GtkWidget* Widget() const { return top; }
    // Shows the models' state now.
    void Refresh();

private:
    struct Binding;
    GtkWidget* Build(const FormNode& node);
    GtkWidget* BuildTable(Binding& b);
    GtkWidget* BuildMenuBar(const FormNode& node);
    Binding& Bind(const FormNode& node, GtkWidget* widget);
    void RefreshOne(Binding& b);
    void RefreshTable(Binding& b);
    // A refresh after the user's input, once the signal that brought it is done.
    void RefreshSoon();
    void WriteWidgetMap();
    GdkPixbuf* Picture(const std::string& path);
    // The page's text with its pictures, read from the folder.
    static void ShowRichText(GtkTextBuffer* buffer, const std::string& rtf, const std::string& folder);

    static void OnClicked(GtkWidget*, gpointer data);
    static void OnToggled(GtkWidget*, gpointer data);
    static void OnChanged(GtkWidget*, gpointer data);
    static void OnSpin(GtkWidget*, gpointer data);
    static void OnEntryActivate(GtkWidget*, gpointer data);
    static gboolean OnEntryFocusOut(GtkWidget*, GdkEvent*, gpointer data);
    static void OnSwitchPage(GtkNotebook*, GtkWidget*, guint page, gpointer data);
    static void OnSelection(GtkTreeSelection*, gpointer data);
    static gboolean OnTableKey(GtkWidget*, GdkEventKey* e, gpointer data);
    static void OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data);
    static void OnCheckCell(GtkCellRendererToggle*, gchar* path, gpointer data);
    static void OnColumnClicked(GtkTreeViewColumn*, gpointer data);
    static void OnMenuItem(GtkWidget*, gpointer data);
    static gboolean OnTimer(gpointer data);
    static gboolean OnIdle(gpointer data);

    GtkWidget* top = nullptr;
    std::vector<std::unique_ptr<Binding>> bindings;
    bool updating = false;
    guint timer = 0, idle = 0;
    std::map<std::string, GdkPixbuf*> pictures;
};

} // namespace Platform
