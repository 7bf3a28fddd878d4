// Alerts and file dialogs on screen: a modal GTK dialog that waits for the user's button,
// and the desktop's file chooser.
#include "platform/ui/GtkDesktop.h"
#include "platform/ui/GtkWidgetMap.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace Platform {
namespace {

std::mutex g_ButtonsLock;
std::vector<DialogButton> g_Buttons;  // of the alert on screen

// The dialogs waiting for the user, each with the answer that changes nothing and the
// withdrawal its asker holds (null for none). Main thread.
struct OpenDialog {
    GtkDialog* dialog;
    gint unattended;
    const AlertWithdrawal* withdrawal;
};
std::vector<OpenDialog> g_Open;

// Runs the dialog until the user answers it, or it is ended for them.
gint RunOpenDialog(GtkWidget* dialog, gint unattended, const AlertWithdrawal* withdrawal)
{
    g_Open.push_back({GTK_DIALOG(dialog), unattended, withdrawal});
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::erase_if(g_Open, [dialog](const OpenDialog& open) { return open.dialog == GTK_DIALOG(dialog); });
    return response;
}

// Where the buttons lie once the alert is on screen, for tests that click them: in this
// process, and as "alert:" and the label in the widget map for tests in another one.
gboolean RecordButtons(GtkWidget* dialog, GdkEvent*, gpointer)
{
    std::vector<DialogButton> buttons;
    std::ostringstream lines;
    for (const gint response : {0, 1, 2}) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        if (!button)
            continue;
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(button, dialog, 0, 0, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(button, &a);
        const std::string label = gtk_button_get_label(GTK_BUTTON(button));
        buttons.push_back({label, {double(x), double(y), double(a.width), double(a.height)}});
        GdkRectangle place;
        if (WidgetMapWanted() && ScreenBox(button, place)) {
            std::string name = "alert:" + label;
            std::replace(name.begin(), name.end(), ' ', '_');
            AddWidgetMapLine(lines, name, place, gtk_widget_is_sensitive(button));
        }
    }
    if (WidgetMapWanted())
        SetWidgetMapPart(&g_Buttons, lines.str());
    std::lock_guard<std::mutex> hold(g_ButtonsLock);
    g_Buttons = std::move(buttons);
    return FALSE;
}

// A dialog asked from a click in another window takes the keyboard once shown, also
// where no window manager hands it over: the user types into it at once.
gboolean TakeFocus(GtkWidget* dialog, GdkEvent*, gpointer)
{
    if (GdkWindow* window = gtk_widget_get_window(dialog))
        gdk_window_focus(window, GDK_CURRENT_TIME);
    return FALSE;
}

// A path field completes in place, without its list of candidates: that list is a popup
// which takes the keyboard, and the keys typed while it comes up, Return among them,
// were lost to it, leaving the dialog waiting with the path half typed.
void CompleteInPlace(GtkWidget* widget, gpointer)
{
    if (GTK_IS_ENTRY(widget)) {
        if (GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(widget)))
            gtk_entry_completion_set_popup_completion(completion, FALSE);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), CompleteInPlace, nullptr);
    }
}

// The chooser makes its path field when the user starts typing a path, and focuses it.
void CompleteFocusInPlace(GtkWindow*, GtkWidget* focus, gpointer)
{
    if (focus)
        CompleteInPlace(focus, nullptr);
}

// What Return in the chooser's path field answers, worked out at once. The chooser's own
// answer waits for the folder it looks the path up in, and a Return typed while that
// folder still loaded was dropped: the dialog stayed open and busy with the path typed.
// Not one of the answers the chooser checks again before it lets them through.
constexpr gint kTypedPathResponse = 1;

struct TypedPath {
    const FileDialogRequest* request;
    std::string path;  // the accepted one; empty while none
};

gboolean AcceptTypedPath(GtkWidget* dialog, GdkEventKey* e, gpointer data)
{
    if (e->keyval != GDK_KEY_Return && e->keyval != GDK_KEY_KP_Enter && e->keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    auto* typed = static_cast<TypedPath*>(data);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    if (!focus || !GTK_IS_ENTRY(focus) || GTK_IS_SEARCH_ENTRY(focus))
        return FALSE;
    std::string path = gtk_entry_get_text(GTK_ENTRY(focus));
    if (path.empty() || path.back() == '/')
        return FALSE;
    if (path.rfind("~/", 0) == 0) {
        path = g_get_home_dir() + path.substr(1);
    } else if (path[0] != '/') {
        gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        if (!folder)
            return FALSE;
        // The root folder ends in "/" already: no doubled separator in the answer.
        gchar* joined = g_build_filename(folder, path.c_str(), nullptr);
        path = joined;
        g_free(joined);
        g_free(folder);
    }
    // A folder is opened in the chooser, and what is not a plain answer stays its to handle.
    const FileDialogRequest& request = *typed->request;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
        return FALSE;
    if (request.kind == FileDialogKind::ChooseFile &&
        (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) || (request.filter && !request.filter(path, false))))
        return FALSE;
    if (request.kind == FileDialogKind::SaveFile) {
        gchar* parent = g_path_get_dirname(path.c_str());
        const bool folder = g_file_test(parent, G_FILE_TEST_IS_DIR);
        g_free(parent);
        if (!folder)
            return FALSE;
    }
    if (request.kind == FileDialogKind::ChooseFolder)
        return FALSE;
    typed->path = path;
    gtk_dialog_response(GTK_DIALOG(dialog), kTypedPathResponse);
    return TRUE;
}

// The chooser of a file to open shows its path field from the start, with the keyboard,
// as the save dialog shows its name field: the field it makes once a path is typed came
// too late for the keys that followed at once, which were lost.
void ShowPathField(GtkWidget* widget, gpointer)
{
    if (GTK_IS_FILE_CHOOSER_WIDGET(widget))
        g_signal_emit_by_name(widget, "location-popup", "");
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), ShowPathField, nullptr);
}

void ForgetButtons()
{
    if (WidgetMapWanted())
        DropWidgetMapPart(&g_Buttons);
    std::lock_guard<std::mutex> hold(g_ButtonsLock);
    g_Buttons.clear();
}

// A dialog opens over the application's window the user works in, centred on it, also
// where no window manager places it (there it would open at the screen's corner, over
// that window's toolbar); with no such window, in the middle of the screen.
void PlaceOverApplication(GtkWidget* dialog)
{
    GtkWindow* parent = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (GTK_WIDGET(window) == dialog || !gtk_widget_get_visible(GTK_WIDGET(window)) ||
            gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || !gtk_window_get_accept_focus(window) ||
            !gtk_window_get_decorated(window))
            continue;
        // The focused window wins; else the last one shown.
        if (!parent || gtk_window_is_active(window))
            parent = window;
        if (gtk_window_is_active(window))
            break;
    }
    g_list_free(windows);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    }
}

} // namespace

AlertResponse RunGtkAlert(const AlertRequest& request)
{
    if (request.withdrawal && request.withdrawal->withdrawn)
        return request.unattended;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                               request.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    PlaceOverApplication(dialog);
    // As the platform lays them out: the other button first, the default one last.
    if (!request.otherButton.empty())
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.otherButton.c_str(), gint(AlertResponse::Other));
    if (!request.alternateButton.empty())
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.alternateButton.c_str(), gint(AlertResponse::Alternate));
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.defaultButton.empty() ? "OK" : request.defaultButton.c_str(),
                          gint(AlertResponse::Default));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), gint(AlertResponse::Default));
    // Return and Space answer with the default button, whatever takes the keyboard first.
    gtk_window_set_focus(GTK_WINDOW(dialog), gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog),
                                                                                 gint(AlertResponse::Default)));
    g_signal_connect(dialog, "map-event", G_CALLBACK(TakeFocus), nullptr);
    g_signal_connect_after(dialog, "map-event", G_CALLBACK(RecordButtons), nullptr);
    gint response = -1;
    // Escape or the window manager's close ask again: the alert ends on a button only.
    while (response < 0 || response > 2)
        response = RunOpenDialog(dialog, gint(request.unattended), request.withdrawal.get());
    ForgetButtons();
    gtk_widget_destroy(dialog);
    return AlertResponse(response);
}

void EndGtkDialogs(const AlertWithdrawal* which)
{
    // A copy: each response ends a dialog's run, which takes it off the list.
    const std::vector<OpenDialog> open = g_Open;
    for (const OpenDialog& dialog : open)
        if (!which || dialog.withdrawal == which)
            gtk_dialog_response(dialog.dialog, dialog.unattended);
}

std::vector<DialogButton> ShownDialogButtons()
{
    std::lock_guard<std::mutex> hold(g_ButtonsLock);
    return g_Buttons;
}

FileDialogReply RunGtkFileChooser(const FileDialogRequest& request)
{
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (request.kind == FileDialogKind::SaveFile) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    } else if (request.kind == FileDialogKind::ChooseFolder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Choose";
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    PlaceOverApplication(dialog);
    g_signal_connect(dialog, "map-event", G_CALLBACK(TakeFocus), nullptr);
    CompleteInPlace(dialog, nullptr);
    g_signal_connect(dialog, "set-focus", G_CALLBACK(CompleteFocusInPlace), nullptr);
    if (request.kind == FileDialogKind::SaveFile) {
        gtk_file_chooser_set_current_name(chooser, request.startText.c_str());
        // The caller asks about replacing a file: it forces the extension onto the typed
        // name afterwards, so the chooser would ask about another file than the one written.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    }
    if (request.filter) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request.title.c_str());
        auto* test = new FileDialogFilter(request.filter);
        gtk_file_filter_add_custom(
            filter, GTK_FILE_FILTER_FILENAME,
            [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
                if (!info->filename)
                    return FALSE;
                return (*static_cast<FileDialogFilter*>(data))(info->filename,
                                                               g_file_test(info->filename, G_FILE_TEST_IS_DIR));
            },
            test, [](gpointer data) { delete static_cast<FileDialogFilter*>(data); });
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (request.kind != FileDialogKind::SaveFile)
        ShowPathField(dialog, nullptr);
    CompleteInPlace(dialog, nullptr);
    TypedPath typed{&request, {}};
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(AcceptTypedPath), &typed);
    FileDialogReply reply;
    const gint response = RunOpenDialog(dialog, GTK_RESPONSE_CANCEL, nullptr);
    if (response == GTK_RESPONSE_ACCEPT || response == kTypedPathResponse) {
        std::string path = typed.path;
        if (path.empty()) {
            if (gchar* chosen = gtk_file_chooser_get_filename(chooser)) {
                path = chosen;
                g_free(chosen);
            }
        }
        if (!path.empty()) {
            reply.accepted = true;
            if (request.kind == FileDialogKind::SaveFile) {
                gchar* folder = g_path_get_dirname(path.c_str());
                gchar* name = g_path_get_basename(path.c_str());
                reply.items.push_back(folder);
                reply.typedName = name;
                g_free(folder);
                g_free(name);
            } else {
                reply.items.push_back(path);
            }
        }
    }
    gtk_widget_destroy(dialog);
    return reply;
}

} // namespace Platform
