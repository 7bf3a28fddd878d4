#include "platform/ui/GtkControlLayer.h"

#include "platform/ui/Controls.h"
#include "platform/ui/GtkDesktop.h"
#include "platform/ui/GtkLabelLine.h"
#include "platform/ui/GtkWidgetMap.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cstring>

namespace Platform {
namespace {

constexpr const char* kTag = "quorvel-tag";
// How often the places for tests are written again.
constexpr guint kMapMs = 150;

// As small as the models' fields: the theme's widgets are taller than a 20-point field.
GtkCssProvider* CompactStyle()
{
    static GtkCssProvider* css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider,
                                        "entry, button, combobox button { min-height: 0; padding: 0 4px; }"
                                        " toolbar { padding: 0; } toolbar button { padding: 2px 3px; }"
                                        " entry, button, combobox, treeview, label { font-size: 11px; }",
                                        -1, nullptr);
        return provider;
    }();
    return css;
}

void Compact(GtkWidget* widget)
{
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(CompactStyle()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { Compact(child); }, nullptr);
}

GtkTreeView* TreeOf(GtkWidget* scrolled)
{
    return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(scrolled)));
}

} // namespace

GtkControlLayer::GtkControlLayer(NativeWindow& model, GtkWidget* overlay, GtkWidget* box, GtkWidget* focusHome)
    : model(model), overlay(overlay), box(box), focusHome(focusHome)
{
    if (WidgetMapWanted())
        mapTimer = g_timeout_add(kMapMs, OnMapTimer, this);
}

GtkControlLayer::~GtkControlLayer()
{
    if (mapTimer) {
        g_source_remove(mapTimer);
        DropWidgetMapPart(this);
    }
    for (auto& [control, widget] : widgets)
        Disconnect(widget);
    if (toolbar)
        gtk_container_foreach(GTK_CONTAINER(toolbar),
                              [](GtkWidget* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); },
                              this);
}

std::vector<GtkControlLayer::Placed> GtkControlLayer::Everything() const
{
    std::vector<Placed> all;
    for (TextField* field : model.Subviews())
        all.push_back({field, field->GetFrame(), true});
    for (const NativeWindow::PlacedControl& placed : model.Controls())
        all.push_back({placed.control, placed.frame, placed.shown});
    return all;
}

// The models count from the bottom of the content, GTK from its top.
Rect GtkControlLayer::InContent(Rect f) const
{
    return {f.x, model.GetContentRect().h - (f.y + f.h), f.w, f.h};
}

void GtkControlLayer::Sync()
{
    syncing = true;
    const std::vector<Placed> all = Everything();
    for (auto it = widgets.begin(); it != widgets.end();) {
        const bool kept = std::any_of(all.begin(), all.end(), [&](const Placed& p) { return p.control == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        Drop(it->second);
        shownItems.erase(it->first);
        it = widgets.erase(it);
    }
    for (const Placed& placed : all) {
        auto* field = dynamic_cast<TextField*>(placed.control);
        if (field && !field->IsEditable())
            continue;  // a label: drawn with the content
        GtkWidget*& widget = widgets[placed.control];
        if (!widget)
            widget = Make(placed.control);
        if (!widget)
            continue;
        const Rect r = InContent(placed.frame);
        gtk_widget_set_margin_start(widget, int(r.x));
        gtk_widget_set_margin_top(widget, int(r.y));
        gtk_widget_set_size_request(widget, int(r.w), int(r.h));
        gtk_widget_set_sensitive(widget, placed.control->IsEnabled());
        Fill(placed.control, widget);
        const bool visible = placed.shown && !placed.control->IsHidden();
        if (!visible && gtk_widget_has_focus(widget))
            gtk_widget_grab_focus(focusHome);
        gtk_widget_set_visible(widget, visible);
        if (field && visible && model.FirstResponder() == field && !gtk_widget_has_focus(widget)) {
            gtk_widget_grab_focus(widget);
            gtk_editable_select_region(GTK_EDITABLE(widget), 0, -1);
        }
    }
    SyncToolbar();
    syncing = false;
}

GtkWidget* GtkControlLayer::Make(ControlBase* control)
{
    GtkWidget* widget = nullptr;
    if (dynamic_cast<TextField*>(control)) {
        widget = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
        g_signal_connect(widget, "insert-text", G_CALLBACK(OnInsertText), this);
        g_signal_connect(widget, "changed", G_CALLBACK(OnEntryChanged), this);
        g_signal_connect(widget, "activate", G_CALLBACK(OnEntryActivate), this);
        g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnEntryFocusOut), this);
    } else if (auto* button = dynamic_cast<Button*>(control)) {
        widget = button->IsToggle() ? gtk_toggle_button_new() : gtk_button_new();
        // As the platform's buttons: a click leaves the keyboard to the page.
        gtk_widget_set_focus_on_click(widget, FALSE);
        g_signal_connect(widget, "clicked", G_CALLBACK(OnButtonClicked), this);
    } else if (dynamic_cast<PopUpButton*>(control)) {
        widget = gtk_combo_box_text_new();
        g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), this);
    } else if (dynamic_cast<TableView*>(control)) {
        GtkListStore* rows = gtk_list_store_new(1, G_TYPE_STRING);
        GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(rows));
        g_object_unref(rows);
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
        gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree), FALSE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(tree),
                                    gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text",
                                                                             0, nullptr));
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), "changed", G_CALLBACK(OnRowSelected), this);
        widget = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_container_add(GTK_CONTAINER(widget), tree);
        gtk_widget_show(tree);
    } else if (auto* tabs = dynamic_cast<TabView*>(control)) {
        // The tabs as a row of joined buttons, the selected one pressed.
        widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_set_homogeneous(GTK_BOX(widget), TRUE);
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), GTK_STYLE_CLASS_LINKED);
        int index = 0;
        for (const std::string& label : tabs->GetLabels()) {
            GtkWidget* tab = gtk_toggle_button_new_with_label(label.c_str());
            g_object_set_data(G_OBJECT(tab), kTag, GINT_TO_POINTER(index++));
            gtk_widget_set_focus_on_click(tab, FALSE);
            g_signal_connect(tab, "clicked", G_CALLBACK(OnTabClicked), this);
            gtk_box_pack_start(GTK_BOX(widget), tab, TRUE, TRUE, 0);
            gtk_widget_show(tab);
        }
    } else {
        return nullptr;
    }
    Compact(widget);
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    gtk_widget_set_valign(widget, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
    return widget;
}

void GtkControlLayer::Fill(ControlBase* control, GtkWidget* widget)
{
    if (auto* field = dynamic_cast<TextField*>(control)) {
        if (field->GetStringValue() != gtk_entry_get_text(GTK_ENTRY(widget)))
            gtk_entry_set_text(GTK_ENTRY(widget), field->GetStringValue().c_str());
    } else if (auto* button = dynamic_cast<Button*>(control)) {
        const gchar* label = gtk_button_get_label(GTK_BUTTON(widget));
        if (button->GetTitle() != (label ? label : ""))
            gtk_button_set_label(GTK_BUTTON(widget), button->GetTitle().c_str());
        if (button->IsToggle())
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), button->GetState() != 0);
    } else if (auto* popUp = dynamic_cast<PopUpButton*>(control)) {
        std::vector<std::string>& shown = shownItems[control];
        if (shown != popUp->GetItems()) {
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget));
            for (const std::string& item : popUp->GetItems())
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), item.c_str());
            shown = popUp->GetItems();
        }
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) != popUp->GetSelectedIndex())
            gtk_combo_box_set_active(GTK_COMBO_BOX(widget), popUp->GetSelectedIndex());
    } else if (auto* tabs = dynamic_cast<TabView*>(control)) {
        GList* shown = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* t = shown; t; t = t->next) {
            const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(t->data), kTag));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(t->data), index == tabs->GetSelectedIndex());
        }
        g_list_free(shown);
    } else if (auto* table = dynamic_cast<TableView*>(control)) {
        GtkTreeView* tree = TreeOf(widget);
        std::vector<std::string> values;
        for (const TableRow& row : table->ArrangedRows())
            values.push_back(row.value);
        std::vector<std::string>& shown = shownItems[control];
        if (shown != values) {
            GtkListStore* rows = GTK_LIST_STORE(gtk_tree_view_get_model(tree));
            gtk_list_store_clear(rows);
            for (const std::string& value : values)
                gtk_list_store_insert_with_values(rows, nullptr, -1, 0, value.c_str(), -1);
            shown = values;
        }
        GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
        const int selected = table->GetSelectedRow();
        if (selected >= 0 && selected < int(values.size())) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(selected, -1);
            gtk_tree_selection_select_path(selection, path);
            gtk_tree_path_free(path);
        } else {
            gtk_tree_selection_unselect_all(selection);
        }
        const int scrolled = table->GetScrolledRow();
        if (scrolled >= 0 && scrolled < int(values.size()) && gtk_widget_get_realized(GTK_WIDGET(tree))) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(scrolled, -1);
            gtk_tree_view_scroll_to_cell(tree, path, nullptr, FALSE, 0, 0);
            gtk_tree_path_free(path);
        }
    }
}

void GtkControlLayer::SyncToolbar()
{
    Toolbar* bar = model.GetToolbar();
    if (bar && !toolbar) {
        toolbar = gtk_toolbar_new();
        gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_TEXT);
        // A window that does not resize takes its toolbar's full width: the items are
        // small enough to lie within the content's.
        gtk_style_context_add_provider(gtk_widget_get_style_context(toolbar), GTK_STYLE_PROVIDER(CompactStyle()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        for (const Toolbar::Item& item : bar->Items()) {
            GtkToolItem* button = gtk_tool_button_new(nullptr, item.label.c_str());
            g_object_set_data(G_OBJECT(button), kTag, GINT_TO_POINTER(item.tag));
            g_signal_connect(button, "clicked", G_CALLBACK(OnToolClicked), this);
            // Each item as wide as its label: items as wide as the widest one left the
            // last two beyond the content's width, behind the toolbar's overflow arrow.
            gtk_tool_item_set_homogeneous(button, FALSE);
            Compact(GTK_WIDGET(button));
            gtk_toolbar_insert(GTK_TOOLBAR(toolbar), button, -1);
        }
        gtk_widget_show_all(toolbar);
        gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(box), toolbar, 0);
    }
    if (!toolbar)
        return;
    gtk_widget_set_visible(toolbar, bar && model.IsToolbarVisible());
    if (!bar)
        return;
    GList* items = gtk_container_get_children(GTK_CONTAINER(toolbar));
    for (GList* i = items; i; i = i->next) {
        const int tag = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(i->data), kTag));
        const Toolbar::Item* item = bar->Find(tag);
        gtk_widget_set_sensitive(GTK_WIDGET(i->data), item && item->enabled);
    }
    g_list_free(items);
}

// The widget's signals, its list's selection's and its tabs' no longer reach the layer.
void GtkControlLayer::Disconnect(GtkWidget* widget)
{
    g_signal_handlers_disconnect_by_data(widget, this);
    if (GTK_IS_SCROLLED_WINDOW(widget))
        g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(TreeOf(widget)), this);
    else if (GTK_IS_BOX(widget))
        gtk_container_foreach(GTK_CONTAINER(widget),
                              [](GtkWidget* tab, gpointer self) { g_signal_handlers_disconnect_by_data(tab, self); },
                              this);
}

// A model may go while its widget's own signal runs: the widget goes once it returned.
void GtkControlLayer::Drop(GtkWidget* widget)
{
    Disconnect(widget);
    if (gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(focusHome);
    gtk_widget_hide(widget);
    g_idle_add(
        [](gpointer data) {
            gtk_widget_destroy(GTK_WIDGET(data));
            g_object_unref(data);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(widget));
}

ControlBase* GtkControlLayer::ControlOf(GtkWidget* widget) const
{
    for (const auto& [control, shown] : widgets)
        if (shown == widget)
            return control;
    return nullptr;
}

void GtkControlLayer::GiveKeyboardToPage()
{
    if (!gtk_widget_has_focus(focusHome))
        gtk_widget_grab_focus(focusHome);
}

void GtkControlLayer::Acted()
{
    Sync();
    gtk_widget_queue_draw(focusHome);
}

void GtkControlLayer::OnInsertText(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    auto* field = dynamic_cast<TextField*>(self->ControlOf(GTK_WIDGET(editable)));
    if (!field || self->syncing)
        return;
    std::string proposed = gtk_entry_get_text(GTK_ENTRY(editable));
    int start = 0, end = 0;
    if (gtk_editable_get_selection_bounds(editable, &start, &end)) {
        // Typing over a selection replaces it.
        gchar* before = g_utf8_substring(proposed.c_str(), 0, start);
        gchar* after = g_utf8_substring(proposed.c_str(), end, g_utf8_strlen(proposed.c_str(), -1));
        proposed = std::string(before) + after;
        g_free(before);
        g_free(after);
        *position = start;
    }
    const std::size_t at = std::size_t(g_utf8_offset_to_pointer(proposed.c_str(), *position) - proposed.c_str());
    proposed.insert(at, text, length < 0 ? std::strlen(text) : std::size_t(length));
    if (!field->Accepts(proposed)) {
        g_signal_stop_emission_by_name(editable, "insert-text");
        gtk_widget_error_bell(GTK_WIDGET(editable));
    }
}

void GtkControlLayer::OnEntryChanged(GtkEditable* editable, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    auto* field = dynamic_cast<TextField*>(self->ControlOf(GTK_WIDGET(editable)));
    if (!field || self->syncing)
        return;
    field->UserChanged(gtk_entry_get_text(GTK_ENTRY(editable)));
    self->Acted();
}

void GtkControlLayer::OnEntryActivate(GtkEntry* entry, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    if (auto* field = dynamic_cast<TextField*>(self->ControlOf(GTK_WIDGET(entry)))) {
        field->PressReturn();
        self->Acted();
    }
}

// The focus moved to another part of the window; a window that is no longer the active
// one keeps its edit.
gboolean GtkControlLayer::OnEntryFocusOut(GtkWidget* entry, GdkEventFocus*, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    GtkWidget* top = gtk_widget_get_toplevel(entry);
    if (self->syncing || !GTK_IS_WINDOW(top) || !gtk_window_is_active(GTK_WINDOW(top)))
        return FALSE;
    if (auto* field = dynamic_cast<TextField*>(self->ControlOf(entry))) {
        field->EndEditing();
        self->Acted();
    }
    return FALSE;
}

void GtkControlLayer::OnButtonClicked(GtkButton* widget, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    if (self->syncing)
        return;
    if (auto* button = dynamic_cast<Button*>(self->ControlOf(GTK_WIDGET(widget)))) {
        // What the button starts may wait for a key (Learn): the page takes the keyboard,
        // from a field being edited too, which ends that edit first.
        self->GiveKeyboardToPage();
        button->Click();
        self->Acted();
    }
}

void GtkControlLayer::OnComboChanged(GtkComboBox* combo, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    if (self->syncing)
        return;
    if (auto* popUp = dynamic_cast<PopUpButton*>(self->ControlOf(GTK_WIDGET(combo)))) {
        popUp->Choose(gtk_combo_box_get_active(combo));
        self->Acted();
    }
}

void GtkControlLayer::OnRowSelected(GtkTreeSelection* selection, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    if (self->syncing)
        return;
    GtkWidget* scrolled = gtk_widget_get_parent(GTK_WIDGET(gtk_tree_selection_get_tree_view(selection)));
    auto* table = dynamic_cast<TableView*>(self->ControlOf(scrolled));
    GtkTreeModel* rows = nullptr;
    GtkTreeIter iter;
    if (!table || !gtk_tree_selection_get_selected(selection, &rows, &iter))
        return;
    GtkTreePath* path = gtk_tree_model_get_path(rows, &iter);
    const int position = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    table->Choose(position);
    self->Acted();
}

void GtkControlLayer::OnTabClicked(GtkButton* tab, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    if (self->syncing)
        return;
    if (auto* tabs = dynamic_cast<TabView*>(self->ControlOf(gtk_widget_get_parent(GTK_WIDGET(tab))))) {
        tabs->Choose(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tab), kTag)));
        self->Acted();  // shows the chosen tab pressed and the other one not
    }
}

void GtkControlLayer::OnToolClicked(GtkToolButton* item, gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    if (Toolbar* bar = self->model.GetToolbar()) {
        bar->Click(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kTag)));
        self->Acted();
    }
}

// The window's content as "content:" and the window's title (where a drawn page starts),
// the toolbar's items as "toolbar:" and the label; spaces as underscores.
gboolean GtkControlLayer::OnMapTimer(gpointer data)
{
    auto* self = static_cast<GtkControlLayer*>(data);
    std::ostringstream out;
    GdkRectangle place;
    if (ScreenBox(self->overlay, place)) {
        const gchar* title = gtk_window_get_title(GTK_WINDOW(gtk_widget_get_toplevel(self->overlay)));
        std::string name = std::string("content:") + (title ? title : "");
        std::replace(name.begin(), name.end(), ' ', '_');
        AddWidgetMapLine(out, name, place, true);
        // Each label as "label:<title>/<n>", n its place among the model's fields and
        // controls, with what shows of its text.
        const GtkLabelLine line(gtk_widget_get_pango_context(self->focusHome));
        for (const ShownLabel& label : self->Labels()) {
            const Rect r = label.place;
            const GdkRectangle box{place.x + int(r.x), place.y + int(r.y), int(r.w), int(r.h)};
            AddWidgetMapLine(out, "label:" + name.substr(8) + "/" + std::to_string(label.index), box, true,
                             line.Fit(label.field->GetStringValue(), int(r.w) - 4));
        }
    }
    if (self->toolbar && ScreenBox(self->toolbar, place)) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(self->toolbar));
        for (GList* i = items; i; i = i->next) {
            GtkWidget* item = GTK_WIDGET(i->data);
            std::string name = std::string("toolbar:") + gtk_tool_button_get_label(GTK_TOOL_BUTTON(item));
            std::replace(name.begin(), name.end(), ' ', '_');
            if (ScreenBox(item, place))
                AddWidgetMapLine(out, name, place, gtk_widget_is_sensitive(item));
        }
        g_list_free(items);
    }
    SetWidgetMapPart(self, out.str());
    return G_SOURCE_CONTINUE;
}

std::vector<MenuItemPlace> ToolbarItemsOnScreen(const std::string& title)
{
    std::vector<MenuItemPlace> places;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        const gchar* shown = gtk_window_get_title(window);
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
        if (!shown || title != shown || !gtk_widget_get_visible(GTK_WIDGET(window)) || !GTK_IS_BOX(content))
            continue;
        GList* parts = gtk_container_get_children(GTK_CONTAINER(content));
        for (GList* p = parts; p; p = p->next) {
            if (!GTK_IS_TOOLBAR(p->data))
                continue;
            int ox = 0, oy = 0;
            gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &ox, &oy);
            GList* items = gtk_container_get_children(GTK_CONTAINER(p->data));
            for (GList* i = items; i; i = i->next) {
                GtkWidget* item = GTK_WIDGET(i->data);
                if (!gtk_widget_get_mapped(item))
                    continue;  // in the overflow menu
                int x = 0, y = 0;
                gtk_widget_translate_coordinates(item, GTK_WIDGET(window), 0, 0, &x, &y);
                GtkAllocation a;
                gtk_widget_get_allocation(item, &a);
                places.push_back({gtk_tool_button_get_label(GTK_TOOL_BUTTON(item)),
                                  {double(ox + x), double(oy + y), double(a.width), double(a.height)}});
            }
            g_list_free(items);
        }
        g_list_free(parts);
    }
    g_list_free(windows);
    return places;
}

std::vector<GtkControlLayer::ShownLabel> GtkControlLayer::Labels() const
{
    std::vector<ShownLabel> labels;
    int index = 0;
    for (const Placed& placed : Everything()) {
        const auto* field = dynamic_cast<const TextField*>(placed.control);
        if (field && !field->IsEditable() && placed.shown && !field->IsHidden() && !field->GetStringValue().empty())
            labels.push_back({field, InContent(placed.frame), index});
        ++index;
    }
    return labels;
}

void GtkControlLayer::DrawLabels(cairo_t* cr, bool light) const
{
    const GtkLabelLine line(gtk_widget_get_pango_context(focusHome));
    for (const ShownLabel& label : Labels()) {
        const Rect r = label.place;
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, light ? 1 : 0, light ? 1 : 0, light ? 1 : 0);
        line.Draw(cr, label.field->GetStringValue(), r.x + 2, r.y + r.h - 6, int(r.w) - 4);
        cairo_restore(cr);
    }
}

} // namespace Platform
