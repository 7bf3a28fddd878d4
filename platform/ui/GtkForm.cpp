/*
 * Turns a tree of form nodes into live GTK widgets and keeps the two in step in both directions.
 * Build walks the tree once and records a Binding per widget; Refresh then copies model state into
 * the widgets, on a timer and from an idle call after user input. Signal handlers carry input the
 * other way, from a widget to the control or callback of its node. The flag updating separates the
 * directions: while Refresh runs, handlers return at once, so values written by code are not taken
 * for the user's. Nodes are held by pointer, so the tree must outlive the form and stay in place.
 */
#include "platform/ui/GtkForm.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataTable.h"
#include "platform/ui/GtkWidgetMap.h"
#include "platform/ui/RichText.h"
#include "platform/ui/VirtualKeys.h"
#include "platform/core/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace Platform {
namespace {

using Kind = FormNode::Kind;

// How often the widgets catch up with changes made by code rather than by the user.
constexpr guint kRefreshMs = 150;

// The rows selected in the view, ascending.
std::vector<int> SelectedRows(GtkTreeSelection* selection)
{
    std::vector<int> rows;
    // The list and its paths belong to the caller. This call serves single and multiple selection
    // alike. The first index of a path is the whole row number, since the list store has no nested
    // rows.
    GList* paths = gtk_tree_selection_get_selected_rows(selection, nullptr);
    for (GList* p = paths; p != nullptr; p = p->next)
        rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(p->data))[0]);
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    // Callers compare the result with the model's rows by vector equality, where order counts.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A table's picture fitted into its rows' 24 by 24 points; null when it is no picture.
// Pictures come from folders others write too (a program's icon): only a regular file of
// a picture's size is read.
constexpr std::size_t kMaxPictureBytes = 16 << 20;
constexpr int kPictureSize = 24;
// A column whose texts give up their middle still shows this much of their start and end.
constexpr int kMiddleCutMinWidth = 160;

// Decodes a file through a loader instead of opening it by name, so the size limit applies before
// decoding and the scale is set while the picture is read. The caller gets a reference of its own,
// or null when reading or decoding fails.
GdkPixbuf* LoadPicture(const std::string& path)
{
    const std::optional<std::string> bytes = ReadRegularFile(path, kMaxPictureBytes);
    if (!bytes)
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, gint width, gint height, gpointer) {
                         if (width <= 0 || height <= 0)
                             return;
                         // The tighter side decides, so proportions hold: 48 by 32 gives min(0.5,
                         // 0.75) = 0.5 and so 24 by 16. Smaller pictures grow too: 16 by 16
                         // becomes 24 by 24.
                         const double scale = std::min(double(kPictureSize) / width, double(kPictureSize) / height);
                         // Adding 0.5 rounds to the nearest point, and the floor of 1 keeps thin
                         // pictures from vanishing: 256 by 4 scales to a height of 0.375, which
                         // would round to 0.
                         gdk_pixbuf_loader_set_size(l, std::max(1, int(width * scale + 0.5)),
                                                    std::max(1, int(height * scale + 0.5)));
                     }),
                     nullptr);
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()),
                                                 bytes->size(), nullptr);
    // Closed even after a failed write, because a loader must be closed before its last reference
    // goes. Closing also reports data that ended too early.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf it returns, so a reference is taken before the loader is
    // released.
    if (picture)
        g_object_ref(picture);
    g_object_unref(loader);
    return picture;
}

} // namespace

// Ties a node to its widget and is the data pointer handed to the signal handlers, so its address
// must not change while the form lives. There are two sorts: a widget's binding has no owner,
// while a table header's has an owner and neither widget nor tree.
struct GtkForm::Binding {
    GtkForm* form = nullptr;
    const FormNode* node = nullptr;
    GtkWidget* widget = nullptr;
    // Tables.
    GtkTreeView* tree = nullptr;
    // Borrowed: the tree view holds the reference, so this is valid only as long as the view.
    GtkListStore* store = nullptr;
    std::vector<std::string> columns;
    // Other kinds keep their last shown state here as well: a combo box its items joined by
    // newlines, an image its path, a rich text the folder of its pictures.
    std::string shown;  // the cells the store holds, as one text
    // Matrix cells with their tags; a notebook's tab labels.
    std::vector<std::pair<GtkWidget*, int>> cells;
    // Extra entries for the widget map. An entry with an empty name is left out of the map and
    // only gives access to its widget.
    std::vector<std::pair<std::string, GtkWidget*>> named;
    std::string text;  // a rich text as shown
    int index = 0;     // a column's place, for header clicks
    // The table's binding, set for column headers only. Refresh and WriteWidgetMap skip bindings
    // that have one.
    Binding* owner = nullptr;
};

// The order matters: widgets must exist before Refresh can fill them, and the first Refresh comes
// before the timer so that the form starts with the models' values.
GtkForm::GtkForm(const FormNode& root)
{
    top = Build(root);
    // A new widget comes with a floating reference. Sinking it makes the form an owner, so top
    // stays valid until the destructor even if its container goes first.
    g_object_ref_sink(top);
    // Every widget shown, then hidden again where its model hides it: the window never
    // shows them all at once, so its size follows what shows.
    gtk_widget_show_all(top);
    Refresh();
    timer = g_timeout_add(kRefreshMs, OnTimer, this);
}

GtkForm::~GtkForm()
{
    // Whatever the widgets say while they go is no user's input.
    updating = true;
    // Both sources carry a plain pointer to this form and would call into freed memory if they
    // outlived it. The idle id is nonzero only while a call is pending.
    g_source_remove(timer);
    if (idle)
        g_source_remove(idle);
    for (auto& b : bindings)
        if (b->widget)
            g_signal_handlers_disconnect_matched(b->widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, b.get());
    // A tree's selection is an object of its own, so disconnecting from the widgets above does not
    // reach it. Handlers on matrix cells, cell renderers and column headers stay connected, and
    // for them the updating flag set above does the work.
    for (auto& b : bindings) {
        if (b->tree)
            g_signal_handlers_disconnect_matched(gtk_tree_view_get_selection(b->tree), G_SIGNAL_MATCH_DATA, 0, 0,
                                                 nullptr, nullptr, b.get());
    }
    // Destroying takes the widget out of its container and breaks it down; the unref then gives
    // back the reference sunk in the constructor. The bindings are members and still exist while
    // this runs.
    gtk_widget_destroy(top);
    g_object_unref(top);
    // Paths that failed to load are in the cache as null and have nothing to release.
    for (auto& [path, pixbuf] : pictures)
        if (pixbuf)
            g_object_unref(pixbuf);
    DropWidgetMapPart(this);
}

// Each binding has its own heap allocation, so the returned reference stays good while the vector
// grows, and handlers can keep its address. The widget may be null at first: a table's is filled
// in by BuildTable.
GtkForm::Binding& GtkForm::Bind(const FormNode& node, GtkWidget* widget)
{
    auto b = std::make_unique<Binding>();
    b->form = this;
    b->node = &node;
    b->widget = widget;
    bindings.push_back(std::move(b));
    return *bindings.back();
}

// Recursive: a container builds its children and packs what they return. The returned widget is
// still floating, and the container it is put in takes it over; for the root the constructor does.
GtkWidget* GtkForm::Build(const FormNode& node)
{
    GtkWidget* w = nullptr;
    switch (node.kind) {
    case Kind::Column:
    case Kind::Row:
    case Kind::Pane:
    case Kind::Page: {
        const bool row = node.kind == Kind::Row;
        w = gtk_box_new(row ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 6);
        for (const FormNode& child : node.children) {
            GtkWidget* c = Build(child);
            // One node flag serves as both expand and fill: a child that gets spare room also
            // grows into it.
            gtk_box_pack_start(GTK_BOX(w), c, child.expand, child.expand, 0);
        }
        if (node.kind == Kind::Page)
            gtk_container_set_border_width(GTK_CONTAINER(w), 10);
        Bind(node, w);
        break;
    }
    case Kind::Tabs: {
        w = gtk_notebook_new();
        Binding& b = Bind(node, w);
        for (const FormNode& page : node.children) {
            GtkWidget* label = gtk_label_new(page.title.c_str());
            gtk_notebook_append_page(GTK_NOTEBOOK(w), Build(page), label);
            // The label is recorded under the page's title, so the widget map can give the place
            // of each tab and not only of the whole notebook.
            b.named.push_back({"tab:" + page.title, label});
        }
        // Connected after the pages are in, so adding them does not reach the handler as a change
        // of tab.
        g_signal_connect(w, "switch-page", G_CALLBACK(OnSwitchPage), &b);
        break;
    }
    case Kind::Label: {
        w = gtk_label_new(node.title.c_str());
        gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(w), 70);
        gtk_label_set_xalign(GTK_LABEL(w), 0);
        Bind(node, w);
        break;
    }
    case Kind::Field: {
        w = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(w), 6);
        Binding& b = Bind(node, w);
        g_signal_connect(w, "activate", G_CALLBACK(OnEntryActivate), &b);
        g_signal_connect(w, "focus-out-event", G_CALLBACK(OnEntryFocusOut), &b);
        break;
    }
    case Kind::Button: {
        // A node that can tell whether it is on gets a button that stays pressed; RefreshOne sets
        // its state from the same callback.
        w = node.on ? gtk_toggle_button_new_with_label(node.title.c_str()) : gtk_button_new_with_label(node.title.c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), &Bind(node, w));
        break;
    }
    case Kind::CheckBox: {
        w = gtk_check_button_new_with_label(node.title.c_str());
        g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), &Bind(node, w));
        break;
    }
    case Kind::Choice:
    case Kind::Combo: {
        w = gtk_combo_box_text_new();
        g_signal_connect(w, "changed", G_CALLBACK(OnChanged), &Bind(node, w));
        break;
    }
    case Kind::Stepper: {
        auto* s = dynamic_cast<Stepper*>(node.control);
        // The range is read once, here; later refreshes bring over only the value. Without a
        // stepper behind the node it is 0 to 100.
        w = gtk_spin_button_new_with_range(s ? s->GetMinimum() : 0, s ? s->GetMaximum() : 100, 1);
        g_signal_connect(w, "value-changed", G_CALLBACK(OnSpin), &Bind(node, w));
        break;
    }
    case Kind::Matrix: {
        w = gtk_grid_new();
        Binding& b = Bind(node, w);
        if (auto* m = dynamic_cast<Matrix*>(node.control)) {
            // Cells are stored row by row, and RefreshOne and OnToggled walk them in the same
            // order with a running index: in a matrix of 2 rows by 3 columns, row 1, column 2 is
            // cell 5. The matrix must therefore keep its dimensions once the form is built.
            for (int r = 0; r < m->Rows(); ++r) {
                for (int c = 0; c < m->Columns(); ++c) {
                    const int tag = m->GetCellTag(r, c);
                    GtkWidget* cell = gtk_check_button_new_with_label(std::to_string(tag).c_str());
                    // The grid takes the column before the row.
                    gtk_grid_attach(GTK_GRID(w), cell, c, r, 1, 1);
                    b.cells.push_back({cell, tag});
                    b.named.push_back({node.name + "/" + std::to_string(tag), cell});
                    g_signal_connect(cell, "toggled", G_CALLBACK(OnToggled), &b);
                }
            }
        }
        break;
    }
    case Kind::Table: {
        // Bound without a widget, because BuildTable needs the binding for its handlers before the
        // scrolled window exists.
        w = BuildTable(Bind(node, nullptr));
        break;
    }
    case Kind::Image: {
        w = gtk_image_new();
        Bind(node, w);
        break;
    }
    case Kind::RichText: {
        GtkWidget* view = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
        w = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_size_request(w, -1, 120);
        gtk_container_add(GTK_CONTAINER(w), view);
        // The binding holds the scrolled window, so hiding the node hides the frame with its text.
        // RefreshOne finds the view as the first named entry, so nothing may be put before it.
        Binding& b = Bind(node, w);
        b.named.push_back({"", view});  // the text view itself, for its buffer
        break;
    }
    case Kind::Progress: {
        w = gtk_progress_bar_new();
        Bind(node, w);
        break;
    }
    case Kind::MenuBar:
        w = BuildMenuBar(node);
        break;
    case Kind::Menu:
    case Kind::MenuItem:
    case Kind::Separator:
        w = gtk_label_new("");  // only inside a menu bar
        break;
    }
    return w;
}

// The column list is taken from the model once. From then on index i means the same column in
// b.columns, in the store and in the view, and RefreshTable and WriteWidgetMap rely on that match.
GtkWidget* GtkForm::BuildTable(Binding& b)
{
    const FormNode& node = *b.node;
    auto* table = dynamic_cast<DataTable*>(node.control);
    b.columns = table ? table->Columns() : std::vector<std::string>();
    // Per column a text or a picture, and a flag for the check-box column.
    std::vector<GType> types;
    for (const std::string& column : b.columns) {
        const bool picture = std::find(node.imageColumns.begin(), node.imageColumns.end(), column) !=
                             node.imageColumns.end();
        // The check column is tested first, so a column listed as both check box and picture
        // becomes a check box.
        types.push_back(column == node.checkColumn ? G_TYPE_BOOLEAN : picture ? GDK_TYPE_PIXBUF : G_TYPE_STRING);
    }
    b.store = gtk_list_store_newv(gint(types.size()), types.data());
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(b.store));
    g_object_unref(b.store);  // the view keeps it
    b.tree = GTK_TREE_VIEW(tree);
    for (std::size_t i = 0; i < b.columns.size(); ++i) {
        // Titles may be fewer than columns; the rest show their identifier.
        const std::string title =
            i < node.columnTitles.size() ? node.columnTitles[i] : b.columns[i];
        GtkTreeViewColumn* column = nullptr;
        if (types[i] == G_TYPE_BOOLEAN) {
            GtkCellRenderer* r = gtk_cell_renderer_toggle_new();
            // The renderer only reports the click and changes nothing itself. The box flips when
            // the model's new value comes back through RefreshTable.
            g_signal_connect(r, "toggled", G_CALLBACK(OnCheckCell), &b);
            column = gtk_tree_view_column_new_with_attributes(title.c_str(), r, "active", gint(i), nullptr);
        } else if (types[i] == GDK_TYPE_PIXBUF) {
            column = gtk_tree_view_column_new_with_attributes(title.c_str(), gtk_cell_renderer_pixbuf_new(), "pixbuf",
                                                              gint(i), nullptr);
        } else {
            GtkCellRenderer* r = gtk_cell_renderer_text_new();
            column = gtk_tree_view_column_new_with_attributes(title.c_str(), r, "text", gint(i), nullptr);
            gtk_tree_view_column_set_resizable(column, TRUE);
            if (std::find(node.middleCutColumns.begin(), node.middleCutColumns.end(), b.columns[i]) !=
                node.middleCutColumns.end()) {
                // A text that may be shortened asks for very little width, so the column is also
                // told to take spare room and given a minimum.
                g_object_set(r, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
                gtk_tree_view_column_set_expand(column, TRUE);
                gtk_tree_view_column_set_min_width(column, kMiddleCutMinWidth);
            }
        }
        // A header click must tell which column it was, which the table's binding cannot, so each
        // header gets a binding with its index and a way back to the table.
        auto header = std::make_unique<Binding>();
        header->form = this;
        header->node = &node;
        header->index = int(i);
        header->owner = &b;
        gtk_tree_view_column_set_clickable(column, TRUE);
        g_signal_connect(column, "clicked", G_CALLBACK(OnColumnClicked), header.get());
        // Moving the pointer into the vector leaves the object where it is, so the address given
        // to the signal above stays right.
        bindings.push_back(std::move(header));
        gtk_tree_view_append_column(b.tree, column);
    }
    if (table && table->AllowsMultipleSelection())
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(b.tree), GTK_SELECTION_MULTIPLE);
    g_signal_connect(gtk_tree_view_get_selection(b.tree), "changed", G_CALLBACK(OnSelection), &b);
    g_signal_connect(tree, "row-activated", G_CALLBACK(OnRowActivated), &b);
    g_signal_connect(tree, "key-press-event", G_CALLBACK(OnTableKey), &b);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroll, -1, 110);
    // As wide as the rows want, where the window has the room.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroll), TRUE);
    gtk_container_add(GTK_CONTAINER(scroll), tree);
    // The outer widget is the one bound, so hiding or disabling the table takes its scroll bars
    // along.
    b.widget = scroll;
    return scroll;
}

// Goes two levels deep: menus in the bar, items in each menu. Items get bindings for their action
// and enabled state, while separators get none and so are neither refreshed nor put in the widget
// map.
GtkWidget* GtkForm::BuildMenuBar(const FormNode& node)
{
    GtkWidget* bar = gtk_menu_bar_new();
    for (const FormNode& menu : node.children) {
        GtkWidget* title = gtk_menu_item_new_with_label(menu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        for (const FormNode& item : menu.children) {
            if (item.kind == Kind::Separator) {
                gtk_menu_shell_append(GTK_MENU_SHELL(items), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
            g_signal_connect(entry, "activate", G_CALLBACK(OnMenuItem), &Bind(item, entry));
            gtk_menu_shell_append(GTK_MENU_SHELL(items), entry);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
        Bind(menu, title);
    }
    Bind(node, bar);
    return bar;
}

// Models to widgets ---------------------------------------------------------------------------

void GtkForm::Refresh()
{
    // Setting a widget's value emits the same signals as the user's input. The flag covers the
    // whole pass, so none of these echoes clicks a control or queues another refresh.
    updating = true;
    for (auto& b : bindings)
        if (!b->owner)
            RefreshOne(*b);
    updating = false;
    // Comes last, so the map describes the widgets with their new values.
    if (WidgetMapWanted())
        WriteWidgetMap();
}

// Brings one widget up to its model. Most values are compared first and written only on a
// difference, as this runs several times a second and a needless write could disturb the cursor,
// scrolling or an open list. A node without a control is fine: the casts then give null and the
// node's own callbacks are used where it has them.
void GtkForm::RefreshOne(Binding& b)
{
    const FormNode& node = *b.node;
    ControlBase* control = node.control;
    GtkWidget* w = b.widget;
    if (control && w) {
        gtk_widget_set_visible(w, !control->IsHidden());
        gtk_widget_set_sensitive(w, control->IsEnabled());
    }
    switch (node.kind) {
    case Kind::Tabs:
        if (auto* tabs = dynamic_cast<TabView*>(control))
            if (gtk_notebook_get_current_page(GTK_NOTEBOOK(w)) != tabs->GetSelectedIndex())
                gtk_notebook_set_current_page(GTK_NOTEBOOK(w), tabs->GetSelectedIndex());
        break;
    case Kind::Label: {
        const auto* field = dynamic_cast<TextField*>(control);
        // The node's callback comes first, then the text field's value, then the fixed title.
        const std::string text = node.text ? node.text() : field ? field->GetStringValue() : node.title;
        if (text != gtk_label_get_text(GTK_LABEL(w)))
            gtk_label_set_text(GTK_LABEL(w), text.c_str());
        break;
    }
    case Kind::Field:
        // An entry with the focus is left alone, or the refresh would wipe out what the user is
        // typing. Its text reaches the model on Return or when the focus leaves.
        if (auto* field = dynamic_cast<TextField*>(control))
            if (!gtk_widget_has_focus(w) && field->GetStringValue() != gtk_entry_get_text(GTK_ENTRY(w)))
                gtk_entry_set_text(GTK_ENTRY(w), field->GetStringValue().c_str());
        break;
    case Kind::Button:
        if (auto* button = dynamic_cast<Button*>(control)) {
            // A title in the node overrides the button's own.
            const std::string& title = node.title.empty() ? button->GetTitle() : node.title;
            if (title != gtk_button_get_label(GTK_BUTTON(w)))
                gtk_button_set_label(GTK_BUTTON(w), title.c_str());
        }
        // Uses the node's callback and not the control, so a toggle button follows its state even
        // where a click merely runs an action.
        if (node.on)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), node.on());
        break;
    case Kind::CheckBox:
        if (auto* button = dynamic_cast<Button*>(control))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), button->GetState() != 0);
        break;
    case Kind::Choice:
    case Kind::Combo: {
        std::vector<std::string> items;
        int selected = -1;
        if (auto* popup = dynamic_cast<PopUpButton*>(control)) {
            items = popup->GetItems();
            selected = popup->GetSelectedIndex();
        } else if (auto* combo = dynamic_cast<ComboBox*>(control)) {
            items = combo->Entries();
            selected = combo->GetSelectedIndex();
        }
        std::string joined;
        for (const std::string& item : items)
            joined += item + '\n';
        // Refilling empties the list and loses the active entry, so it happens only when the items
        // differ, and the selection is set after it. An index of -1 means no selection to GTK too.
        if (joined != b.shown) {
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
            for (const std::string& item : items)
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), item.c_str());
            b.shown = joined;
        }
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(w)) != selected)
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), selected);
        break;
    }
    case Kind::Stepper:
        if (auto* s = dynamic_cast<Stepper*>(control))
            if (gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) != s->GetIntValue())
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), s->GetIntValue());
        break;
    case Kind::Matrix:
        if (auto* m = dynamic_cast<Matrix*>(control))
            for (int r = 0, i = 0; r < m->Rows(); ++r)
                for (int c = 0; c < m->Columns(); ++c, ++i)
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b.cells[std::size_t(i)].first),
                                                 m->GetCellState(r, c) != 0);
        break;
    case Kind::Table:
        RefreshTable(b);
        break;
    case Kind::Image:
        if (auto* image = dynamic_cast<ImageView*>(control))
            if (image->GetImage() != b.shown) {
                b.shown = image->GetImage();
                // A bare name is looked up in the node's folder: "logo.png" with folder "/pics"
                // becomes "/pics/logo.png". A path that starts with a slash is used as it stands.
                const bool bare = !b.shown.empty() && b.shown[0] != '/' && !node.imageFolder.empty();
                gtk_image_set_from_pixbuf(GTK_IMAGE(w), Picture(bare ? node.imageFolder + "/" + b.shown : b.shown));
            }
        break;
    case Kind::RichText: {
        const auto* view = dynamic_cast<TextView*>(control);
        const std::string text = node.text ? node.text() : view ? view->GetText() : std::string();
        // Without a callback, the folder is the part of the text's path before its last slash:
        // "/docs/page.rtf" gives "/docs".
        const std::string folder = node.textFolder ? node.textFolder()
                                   : view && !view->GetPath().empty()
                                       ? view->GetPath().substr(0, view->GetPath().rfind('/'))
                                       : std::string();
        // The folder is compared as well, since the same text can show other pictures from another
        // folder.
        if (text != b.text || folder != b.shown) {
            b.text = text;
            b.shown = folder;
            ShowRichText(gtk_text_view_get_buffer(GTK_TEXT_VIEW(b.named[0].second)), text, folder);
        }
        break;
    }
    case Kind::Progress:
        // GTK takes fractions from 0 to 1, so a count that runs over, such as 1.2, shows as a full
        // bar.
        if (node.fraction)
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), std::clamp(node.fraction(), 0.0, 1.0));
        break;
    case Kind::MenuItem:
        // Runs after the general enabling above, so the node's callback has the last word over a
        // control.
        if (node.enabled)
            gtk_widget_set_sensitive(w, node.enabled());
        break;
    default:
        break;
    }
}

// Replaces the whole buffer, piece by piece. A picture is looked up only by a plain name in a
// known folder; a name with a slash, such as "a/b.png", is not opened and appears as "[a/b.png]".
void GtkForm::ShowRichText(GtkTextBuffer* buffer, const std::string& rtf, const std::string& folder)
{
    gtk_text_buffer_set_text(buffer, "", -1);
    GtkTextIter end;
    for (const RichTextPiece& piece : ReadRichText(rtf)) {
        // Fetched anew for each piece, so every insertion goes to the end as it stands after the
        // one before.
        gtk_text_buffer_get_end_iter(buffer, &end);
        if (piece.picture.empty()) {
            gtk_text_buffer_insert(buffer, &end, piece.text.c_str(), -1);
            continue;
        }
        // A picture the page names but nobody shipped shows as its name.
        GdkPixbuf* picture = piece.picture.find('/') == std::string::npos && !folder.empty()
                                 ? gdk_pixbuf_new_from_file((folder + "/" + piece.picture).c_str(), nullptr)
                                 : nullptr;
        if (picture) {
            gtk_text_buffer_insert_pixbuf(buffer, &end, picture);
            // The buffer holds its own reference to the picture.
            g_object_unref(picture);
        } else {
            gtk_text_buffer_insert(buffer, &end, ("[" + piece.picture + "]").c_str(), -1);
        }
    }
}

// Loads each path at most once per form. The cache owns the result, so callers must not release
// it, and a file that changes on disk keeps its first picture until the form goes.
GdkPixbuf* GtkForm::Picture(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // The null entry goes in before loading, so a path that fails is remembered too and is not
    // read again on each refresh.
    auto [it, fresh] = pictures.try_emplace(path, nullptr);
    if (fresh)
        it->second = LoadPicture(path);
    return it->second;
}

// Works in two steps, cells and then selection, because either can change without the other. The
// cells are joined into one text and compared with the last one; the store is rebuilt only if they
// differ, as clearing it loses the view's selection.
void GtkForm::RefreshTable(Binding& b)
{
    auto* table = dynamic_cast<DataTable*>(b.node->control);
    if (!table)
        return;
    std::string cells;
    const int rows = table->NumberOfRows();
    for (int r = 0; r < rows; ++r) {
        for (const std::string& column : b.columns) {
            const TableValue value = table->CellValue(r, column);
            // A picture counts by its path, so a new path redraws the table while new contents
            // under the old path do not.
            if (const auto* image = std::get_if<Image>(&value))
                cells += image->path;
            else
                cells += TableValueText(value);
            // Marks the end of a cell, so that "ab" beside "c" differs from "a" beside "bc".
            cells += '\t';
        }
        cells += '\n';
    }
    if (cells != b.shown) {
        b.shown = cells;
        gtk_list_store_clear(b.store);
        for (int r = 0; r < rows; ++r) {
            GtkTreeIter it;
            gtk_list_store_append(b.store, &it);
            for (std::size_t i = 0; i < b.columns.size(); ++i) {
                const TableValue value = table->CellValue(r, b.columns[i]);
                const GType type = gtk_tree_model_get_column_type(GTK_TREE_MODEL(b.store), gint(i));
                if (type == G_TYPE_BOOLEAN) {
                    // Only the text "1" ticks the box; any other value leaves it empty.
                    gtk_list_store_set(b.store, &it, gint(i), gboolean(TableValueText(value) == "1"), -1);
                } else if (type == GDK_TYPE_PIXBUF) {
                    const auto* image = std::get_if<Image>(&value);
                    // The store takes its own reference and the cache keeps its one. A value that
                    // is not an image gives an empty cell.
                    gtk_list_store_set(b.store, &it, gint(i), image ? Picture(image->path) : nullptr, -1);
                } else {
                    gtk_list_store_set(b.store, &it, gint(i), TableValueText(value).c_str(), -1);
                }
            }
        }
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(b.tree);
    std::vector<int> wanted;
    // The model may still have rows selected that are gone: with 3 rows, a selection of 1 and 5
    // becomes just 1. Row 5 could not be selected in the view, so the comparison below would fail
    // on each refresh.
    for (int row : table->GetSelectedRows())
        if (row < rows)
            wanted.push_back(row);
    if (SelectedRows(selection) == wanted)
        return;
    // Selecting a path in multiple mode adds to what is selected, so the old rows have to go
    // first.
    gtk_tree_selection_unselect_all(selection);
    for (int row : wanted) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
}

// Collects screen boxes in three layers: the bound widgets, their named parts such as tabs and
// matrix cells, and the cells of tables. Whatever ScreenBox gives no box for is left out.
void GtkForm::WriteWidgetMap()
{
    std::ostringstream out;
    for (auto& b : bindings) {
        if (b->owner)
            continue;
        GdkRectangle box;
        if (!b->node->name.empty() && b->widget && ScreenBox(b->widget, box))
            AddWidgetMapLine(out, b->node->name, box, gtk_widget_is_sensitive(b->widget));
        for (const auto& [name, widget] : b->named)
            if (!name.empty() && ScreenBox(widget, box))
                AddWidgetMapLine(out, name, box, gtk_widget_is_sensitive(widget));
        if (!b->tree || b->node->name.empty() || !gtk_widget_get_mapped(GTK_WIDGET(b->tree)))
            continue;
        // Each cell of the table, as its column's identifier names it, with its text.
        auto* table = dynamic_cast<DataTable*>(b->node->control);
        int originX = 0, originY = 0;
        // Cell areas are relative to the window that holds the rows, so its screen origin is
        // added: origin (100, 200) and a cell at (0, 24) give (100, 224). That window has a place
        // on screen only while the tree is mapped, hence the test above.
        gdk_window_get_origin(gtk_tree_view_get_bin_window(b->tree), &originX, &originY);
        // The box comes from the store and the text from the model, whose row counts can differ
        // between refreshes, so only rows present in both are listed. Without a table the count is
        // 0 and the loop does not touch the null pointer.
        const int rows = std::min(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(b->store), nullptr),
                                  table ? table->NumberOfRows() : 0);
        for (int r = 0; r < rows; ++r) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(r, -1);
            for (std::size_t i = 0; i < b->columns.size(); ++i) {
                GdkRectangle cell;
                gtk_tree_view_get_cell_area(b->tree, path, gtk_tree_view_get_column(b->tree, gint(i)), &cell);
                cell.x += originX;
                cell.y += originY;
                std::string text = TableValueText(table->CellValue(r, b->columns[i]));
                // Keeps a text of several lines within its one line of the map.
                std::replace(text.begin(), text.end(), '\n', ' ');
                AddWidgetMapLine(out, b->node->name + "/" + std::to_string(r) + "/" + b->columns[i], cell, true, text);
            }
            gtk_tree_path_free(path);
        }
    }
    // Filed under this form's address, the same key the destructor uses to drop it.
    SetWidgetMapPart(this, out.str());
}

// Gathers many inputs into one refresh: while a call is pending, further requests add nothing. The
// refresh runs from the main loop and not inside the handler, so handlers can ask for it before
// they change the model.
void GtkForm::RefreshSoon()
{
    if (!idle)
        idle = g_idle_add(OnIdle, this);
}

gboolean GtkForm::OnIdle(gpointer data)
{
    auto* self = static_cast<GtkForm*>(data);
    // Cleared before refreshing, since this source ends on return: a later request must queue a
    // new one, and the destructor must not remove an id that is gone.
    self->idle = 0;
    self->Refresh();
    return G_SOURCE_REMOVE;
}

gboolean GtkForm::OnTimer(gpointer data)
{
    auto* self = static_cast<GtkForm*>(data);
    // A form that is not on screen skips the work, but the timer keeps running and picks up again
    // once it is mapped.
    if (gtk_widget_get_mapped(self->top))
        self->Refresh();
    return G_SOURCE_CONTINUE;
}

// Widgets to models ---------------------------------------------------------------------------

#define USER_INPUT(b)                                                                                                  \
    auto& b = *static_cast<Binding*>(data);                                                                           \
    if (b.form->updating)                                                                                              \
        return;                                                                                                        \
    b.form->RefreshSoon()

// A button control wins over the node's action, which runs only when there is no such control.
void GtkForm::OnClicked(GtkWidget*, gpointer data)
{
    USER_INPUT(b);
    if (auto* button = dynamic_cast<Button*>(b.node->control))
        button->Click();
    else if (b.node->action)
        b.node->action();
}

// GTK has already flipped the widget when this runs, so the model is clicked only if its state
// still differs. If the model does not follow the click, the queued refresh puts the widget back.
void GtkForm::OnToggled(GtkWidget* w, gpointer data)
{
    USER_INPUT(b);
    const bool active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
    if (auto* m = dynamic_cast<Matrix*>(b.node->control)) {
        for (int r = 0, i = 0; r < m->Rows(); ++r)
            for (int c = 0; c < m->Columns(); ++c, ++i)
                if (b.cells[std::size_t(i)].first == w && (m->GetCellState(r, c) != 0) != active)
                    m->ClickCellWithTag(b.cells[std::size_t(i)].second);
        return;
    }
    if (auto* button = dynamic_cast<Button*>(b.node->control))
        if ((button->GetState() != 0) != active)
            button->Click();
}

void GtkForm::OnChanged(GtkWidget* w, gpointer data)
{
    USER_INPUT(b);
    const int index = gtk_combo_box_get_active(GTK_COMBO_BOX(w));
    // No entry is active, as when the list is emptied, and there is nothing to choose.
    if (index < 0)
        return;
    if (auto* popup = dynamic_cast<PopUpButton*>(b.node->control))
        popup->Choose(index);
    else if (auto* combo = dynamic_cast<ComboBox*>(b.node->control))
        combo->Choose(index);
}

// Moves the model by single steps and does not set a value: from 3 to a typed 5 it calls StepUp
// twice. The guard ends the loop after 1000 steps if the stepper stops short of the wanted value.
void GtkForm::OnSpin(GtkWidget* w, gpointer data)
{
    USER_INPUT(b);
    auto* s = dynamic_cast<Stepper*>(b.node->control);
    if (!s)
        return;
    const int wanted = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w));
    // The user's steps, each as the stepper's arrows give it.
    for (int guard = 0; s->GetIntValue() < wanted && guard < 1000; ++guard)
        s->StepUp();
    for (int guard = 0; s->GetIntValue() > wanted && guard < 1000; ++guard)
        s->StepDown();
}

void GtkForm::OnEntryActivate(GtkWidget* w, gpointer data)
{
    USER_INPUT(b);
    if (auto* field = dynamic_cast<TextField*>(b.node->control)) {
        // The text must be in the model before Return is pressed, because what Return sets off may
        // read it. The focus leaving later then finds both equal and commits nothing twice.
        field->SetStringValue(gtk_entry_get_text(GTK_ENTRY(w)));
        field->PressReturn();
    }
}

gboolean GtkForm::OnEntryFocusOut(GtkWidget* w, GdkEvent*, gpointer data)
{
    // Written out because the macro returns no value. FALSE lets GTK go on with its own handling
    // of the focus, which the entry needs.
    auto& b = *static_cast<Binding*>(data);
    if (b.form->updating)
        return FALSE;
    b.form->RefreshSoon();
    if (auto* field = dynamic_cast<TextField*>(b.node->control)) {
        // Passing through a field without a change does not count as editing.
        if (field->GetStringValue() != gtk_entry_get_text(GTK_ENTRY(w))) {
            field->SetStringValue(gtk_entry_get_text(GTK_ENTRY(w)));
            field->EndEditing();
        }
    }
    return FALSE;
}

void GtkForm::OnSwitchPage(GtkNotebook*, GtkWidget*, guint page, gpointer data)
{
    USER_INPUT(b);
    if (auto* tabs = dynamic_cast<TabView*>(b.node->control))
        tabs->SelectTab(int(page));
}

// An empty selection is not passed on, so the next refresh restores the model's rows. Rows equal
// to the model's are no news either and cause no second click.
void GtkForm::OnSelection(GtkTreeSelection* selection, gpointer data)
{
    USER_INPUT(b);
    auto* table = dynamic_cast<DataTable*>(b.node->control);
    const std::vector<int> rows = SelectedRows(selection);
    if (!table || rows.empty() || rows == table->GetSelectedRows())
        return;
    if (rows.size() == 1)
        table->ClickRow(rows.front());
    else
        table->ClickRows(rows);
}

// Runs before the tree view's own key handling. TRUE for a key the model took stops the view from
// acting on it too; other keys still move and search as usual.
gboolean GtkForm::OnTableKey(GtkWidget*, GdkEventKey* e, gpointer data)
{
    auto& b = *static_cast<Binding*>(data);
    auto* table = dynamic_cast<DataTable*>(b.node->control);
    if (b.form->updating || !table)
        return FALSE;
    // Lower case first, so a letter finds the same key with Shift or Caps Lock on.
    const std::optional<VirtualKey> key = VirtualKeyForKeysym(gdk_keyval_to_lower(e->keyval));
    if (!key)
        return FALSE;
    // The command key of the model's shortcuts is Control here.
    const bool taken = table->KeyDown(key->code, (e->state & GDK_CONTROL_MASK) != 0);
    if (taken)
        b.form->RefreshSoon();
    return taken;
}

void GtkForm::OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data)
{
    USER_INPUT(b);
    if (auto* table = dynamic_cast<DataTable*>(b.node->control))
        table->DoubleClickRow(gtk_tree_path_get_indices(path)[0]);
}

void GtkForm::OnCheckCell(GtkCellRendererToggle*, gchar* path, gpointer data)
{
    USER_INPUT(b);
    // GTK gives the path as text; in a flat list it is just the row number, "3" for row 3.
    const int row = std::atoi(path);
    if (b.node->check)
        b.node->check(row);
}

void GtkForm::OnColumnClicked(GtkTreeViewColumn*, gpointer data)
{
    USER_INPUT(b);
    // The binding here is the header's, so the column comes through its owner. The model gets the
    // column's identifier, not the title shown.
    if (auto* table = dynamic_cast<DataTable*>(b.node->control))
        table->ClickColumn(b.owner->columns[std::size_t(b.index)]);
}

void GtkForm::OnMenuItem(GtkWidget*, gpointer data)
{
    USER_INPUT(b);
    // Asked again at the moment of the click, since the item's greyed state dates from the last
    // refresh and may be out of date.
    if (!b.node->enabled || b.node->enabled())
        b.node->action();
}

#undef USER_INPUT

} // namespace Platform
