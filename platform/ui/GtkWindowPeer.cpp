// A window model on screen: a GTK window whose content is one drawing area with the
// model's controls laid over it (GtkControlLayer) and its toolbar above, or the widgets
// of its form when it has one. The area shows the content view's backing store where the
// model places the view, and the texts of the labels (a panel's lines, its link); it
// hands the user's mouse and key events to the view as the view's own events, and a
// click on a field to the field.
#include "platform/ui/CairoView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/GtkControlLayer.h"
#include "platform/ui/GtkDesktop.h"
#include "platform/ui/GtkForm.h"
#include "platform/ui/VirtualKeys.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace Platform {
namespace {

// A second press this soon and this near is a double click.
constexpr guint32 kDoubleClickMs = 400;
constexpr double kDoubleClickDistance = 4;

// What a peer left undestroyed when the display was lost: kept, never destroyed, as
// its widgets are.
std::vector<std::shared_ptr<void>>& Abandoned()
{
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    return *kept;
}

class GtkWindowPeer : public WindowPeer {
public:
    explicit GtkWindowPeer(NativeWindow& model) : model(model)
    {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(window);
        // Resizable, so that the window takes the content's size rather than the natural
        // width of its toolbar; the area's size keeps it there.
        gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
        overlay = gtk_overlay_new();
        area = gtk_drawing_area_new();
        gtk_widget_set_can_focus(area, TRUE);
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_LEAVE_NOTIFY_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK);
        gtk_container_add(GTK_CONTAINER(overlay), area);
        content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        g_object_ref_sink(content);  // kept while a form stands in its place
        gtk_box_pack_end(GTK_BOX(content), overlay, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window), content);
        controls = std::make_unique<GtkControlLayer>(model, overlay, content, area);
        g_signal_connect(area, "draw", G_CALLBACK(OnDraw), this);
        g_signal_connect(area, "button-press-event", G_CALLBACK(OnButton), this);
        g_signal_connect(area, "button-release-event", G_CALLBACK(OnButton), this);
        g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), this);
        g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnLeave), this);
        g_signal_connect(area, "grab-notify", G_CALLBACK(OnGrabNotify), this);
        g_signal_connect(area, "key-press-event", G_CALLBACK(OnKeyPress), this);
        g_signal_connect(area, "key-release-event", G_CALLBACK(OnKeyRelease), this);
        g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
        g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), this);
        g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocus), this);
        g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocus), this);
        Update();
    }

    ~GtkWindowPeer() override
    {
        // The widgets of a lost display are left as they are: the process is ending.
        if (DisplayLost()) {
            Abandoned().push_back(std::move(form));
            Abandoned().push_back(std::move(controls));
            return;
        }
        form.reset();
        controls.reset();
        g_signal_handlers_disconnect_by_data(area, this);
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
        g_object_unref(window);
        gtk_widget_destroy(content);
        g_object_unref(content);
    }

    void Update() override
    {
        if (DisplayLost())
            return;
        GtkWindow* w = GTK_WINDOW(window);
        gtk_window_set_title(w, model.GetTitle().c_str());
        const bool panel = model.IsBorderless();
        if (panel != decoratedAsPanel && !gtk_widget_get_realized(window)) {
            // A panel: no frame, never the focus, above the other windows.
            gtk_window_set_decorated(w, !panel);
            gtk_window_set_accept_focus(w, !panel);
            gtk_window_set_focus_on_map(w, !panel);
            gtk_window_set_skip_taskbar_hint(w, panel);
            gtk_window_set_skip_pager_hint(w, panel);
            gtk_window_set_type_hint(w, panel ? GDK_WINDOW_TYPE_HINT_NOTIFICATION : GDK_WINDOW_TYPE_HINT_NORMAL);
            decoratedAsPanel = panel;
        }
        gtk_window_set_keep_above(w, model.IsFloating());
        gtk_widget_set_opacity(window, model.GetAlpha());
        const Rect content = model.GetContentRect();
        const int width = std::max(1, int(content.w)), height = std::max(1, int(content.h));
        if (form) {
            gtk_window_set_default_size(w, width, height);
        } else {
            gtk_widget_set_size_request(area, width, height);
            gtk_window_resize(w, width, 1);
        }
        // The model counts from the bottom of the screen, X from the top. The window goes
        // only where the model was placed anew: a new size or page keeps the top-left
        // corner where the user left it.
        const Rect screen = CurrentDesktop().ScreenFrame();
        const int left = int(content.x), top = int(screen.h - (content.y + content.h));
        if (left != placedX || top != placedY) {
            placedX = left;
            placedY = top;
            gtk_window_move(w, left, top);
        }
        controls->Sync();
        gtk_widget_queue_draw(area);
    }

    void SetVisible(bool shown, bool takeFocus) override
    {
        if (DisplayLost())
            return;
        if (!shown) {
            gtk_widget_hide(window);
            return;
        }
        gtk_window_set_focus_on_map(GTK_WINDOW(window), takeFocus && !model.IsBorderless());
        // Shown again where it was hidden, not where the desktop would put a new window.
        gtk_window_move(GTK_WINDOW(window), placedX, placedY);
        if (form)
            gtk_widget_show(window);  // the form shows what its models show
        else
            gtk_widget_show_all(window);
        if (takeFocus && !model.IsBorderless()) {
            // A window the user minimised comes back: the window manager maps it again.
            gtk_window_deiconify(GTK_WINDOW(window));
            gtk_window_present(GTK_WINDOW(window));
            gtk_widget_grab_focus(area);
        }
    }

    void SetModalFor(WindowPeer* parent) override
    {
        if (DisplayLost())
            return;
        // GTK's grab of a modal window keeps every click and key off the program's other
        // windows while it is shown, as the sheet's modal session does; the window manager
        // keeps it above its parent.
        auto* owner = dynamic_cast<GtkWindowPeer*>(parent);
        gtk_window_set_transient_for(GTK_WINDOW(window), owner ? GTK_WINDOW(owner->window) : nullptr);
        gtk_window_set_modal(GTK_WINDOW(window), owner != nullptr);
    }

    void ContentDrawn(Rect dirty) override
    {
        if (DisplayLost())
            return;
        const Rect view = ViewRect();
        gtk_widget_queue_draw_area(area, int(view.x + dirty.x), int(view.y + dirty.y), int(std::ceil(dirty.w)),
                                   int(std::ceil(dirty.h)));
    }

    void SubviewsChanged() override
    {
        if (DisplayLost())
            return;
        controls->Sync();
        gtk_widget_queue_draw(area);
    }

    void FormChanged() override
    {
        if (DisplayLost())
            return;
        const bool shown = gtk_widget_get_visible(window);
        if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(window)))
            gtk_container_remove(GTK_CONTAINER(window), old);
        form.reset();
        if (const FormNode* node = model.Form()) {
            form = std::make_unique<GtkForm>(*node);
            gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
            gtk_container_add(GTK_CONTAINER(window), form->Widget());
        } else {
            gtk_container_add(GTK_CONTAINER(window), content);
            gtk_widget_show(content);
        }
        Update();
        if (shown)
            gtk_widget_show(window);
    }

private:
    // A frame's place in the area, from its top-left corner: the model's frames count
    // from the bottom of the content.
    Rect InArea(Rect f) const { return {f.x, model.GetContentRect().h - (f.y + f.h), f.w, f.h}; }

    Rect ViewRect() const
    {
        const CairoView* view = model.ContentView();
        return view ? InArea(view->GetFrame()) : Rect{};
    }

    // The shown field under the point of the area; null for none.
    TextField* FieldAt(double x, double y) const
    {
        for (TextField* field : model.Subviews()) {
            const Rect r = InArea(field->GetFrame());
            if (!field->IsHidden() && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
                return field;
        }
        return nullptr;
    }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        // A panel is dark with light texts; a window light grey behind its view.
        if (self->model.IsBorderless())
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        else
            cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_paint(cr);
        const CairoView* view = self->model.ContentView();
        if (view && view->Surface()) {
            const Rect r = self->ViewRect();
            cairo_set_source_surface(cr, view->Surface(), r.x, r.y);
            cairo_rectangle(cr, r.x, r.y, r.w, r.h);
            cairo_fill(cr);
        }
        self->controls->DrawLabels(cr, self->model.IsBorderless());
        return TRUE;
    }

    void Deliver(MouseEvent::Kind kind, double x, double y, int clicks = 1)
    {
        CairoView* view = model.ContentView();
        if (!view)
            return;
        const Rect r = ViewRect();
        MouseEvent event;
        event.kind = kind;
        event.x = x - r.x;
        event.y = y - r.y;
        event.clickCount = clicks;
        view->InjectMouse(event);
    }

    static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        // GTK adds its own double-click events after the second press; the count of the
        // press itself is kept here.
        if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE)
            return TRUE;
        const bool press = e->type == GDK_BUTTON_PRESS;
        if (press)
            gtk_widget_grab_focus(self->area);
        // A menu opened by the press takes its release.
        const unsigned menus = GtkMenusShown();
        if (press && e->button == 1) {
            if (TextField* field = self->FieldAt(e->x, e->y)) {
                field->MouseDown();
                return TRUE;
            }
        }
        if (e->button == 3) {
            self->Deliver(press ? MouseEvent::RIGHT_DOWN : MouseEvent::RIGHT_UP, e->x, e->y);
            return TRUE;
        }
        if (e->button != 1)
            return TRUE;
        if (!press) {
            self->leftDown = false;
            self->Deliver(MouseEvent::UP, e->x, e->y);
            return TRUE;
        }
        const bool again = e->time - self->lastPress <= kDoubleClickMs &&
                           std::hypot(e->x - self->lastX, e->y - self->lastY) <= kDoubleClickDistance;
        self->clicks = again ? self->clicks + 1 : 1;
        self->lastPress = e->time;
        self->lastX = e->x;
        self->lastY = e->y;
        self->leftDown = true;
        self->pressing = true;
        self->Deliver(MouseEvent::DOWN, e->x, e->y, self->clicks);
        self->pressing = false;
        if (self->releaseOwed) {
            self->releaseOwed = false;
            self->Deliver(MouseEvent::UP, e->x, e->y);
        }
        if (GtkMenusShown() != menus)
            self->leftDown = false;
        return TRUE;
    }

    // A window that takes the pointer (a question or a menu the press opened, or one
    // shown from elsewhere meanwhile) takes the button's release too: the view is told
    // of it now, or once the press is handled, or it would take the next click for a drag.
    static void OnGrabNotify(GtkWidget*, gboolean stillReachable, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        if (stillReachable || !self->leftDown)
            return;
        self->leftDown = false;
        if (self->pressing)
            self->releaseOwed = true;
        else
            self->Deliver(MouseEvent::UP, self->lastX, self->lastY);
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        if (self->leftDown)
            self->Deliver(MouseEvent::DRAGGED, e->x, e->y);
        else if (self->model.AcceptsMouseMovedEvents())
            self->Deliver(MouseEvent::MOVED, e->x, e->y);
        return TRUE;
    }

    // The pointer left the window: the view hears of a move far outside its page, so that
    // what was under the pointer is no longer highlighted. A menu or a question taking the
    // pointer is not a leave: the press that opened it is still being handled.
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        if (e->mode == GDK_CROSSING_GRAB || e->mode == GDK_CROSSING_GTK_GRAB || self->leftDown ||
            !self->model.AcceptsMouseMovedEvents())
            return FALSE;
        const Rect view = self->ViewRect();
        self->Deliver(MouseEvent::MOVED, view.x - view.w, view.y - view.h);
        return FALSE;
    }

    static std::uint64_t Flags(guint state)
    {
        std::uint64_t flags = 0;
        if (state & GDK_SHIFT_MASK)
            flags |= 0x20000;
        if (state & GDK_CONTROL_MASK)
            flags |= 0x40000;
        if (state & GDK_MOD1_MASK)
            flags |= 0x80000;
        if (state & (GDK_SUPER_MASK | GDK_META_MASK))
            flags |= 0x100000;
        return flags;
    }

    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* e, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        CairoView* view = self->model.ContentView();
        const std::optional<VirtualKey> key = VirtualKeyForKeysym(e->keyval);
        if (!view || !key)
            return FALSE;
        KeyDownEvent event;
        event.keyCode = key->code;
        // What the key types without modifiers, as UTF-8.
        char text[8] = {};
        g_unichar_to_utf8(gunichar(key->character), text);
        event.charactersIgnoringModifiers = text;
        event.modifierFlags = Flags(e->state);
        // The X server repeats a held key as presses without releases.
        event.isRepeat = !self->held.insert(e->hardware_keycode).second;
        view->InjectKey(event);
        return TRUE;
    }

    static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* e, gpointer data)
    {
        static_cast<GtkWindowPeer*>(data)->held.erase(e->hardware_keycode);
        return FALSE;
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
    {
        // The model decides; it hides the window through the peer.
        static_cast<GtkWindowPeer*>(data)->model.UserClose();
        return TRUE;
    }

    // The window manager moved the window (the user dragged it): the model learns its
    // place, so that what the program does next leaves it there.
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        if (!gtk_widget_get_visible(self->window))
            return FALSE;
        int left = 0, top = 0;
        gtk_window_get_position(GTK_WINDOW(self->window), &left, &top);
        if (left == self->placedX && top == self->placedY)
            return FALSE;
        self->placedX = left;
        self->placedY = top;
        const Rect content = self->model.GetContentRect();
        self->model.MovedTo(left, CurrentDesktop().ScreenFrame().h - top - content.h);
        return FALSE;
    }

    static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data)
    {
        auto* self = static_cast<GtkWindowPeer*>(data);
        if (e->in)
            self->model.BecomeKey();
        else
            self->model.ResignKey();
        self->held.clear();
        return FALSE;
    }

    NativeWindow& model;
    GtkWidget* window;
    GtkWidget* content;  // the toolbar above the overlay of the area and its controls
    GtkWidget* overlay;
    GtkWidget* area;
    std::unique_ptr<GtkControlLayer> controls;
    std::unique_ptr<GtkForm> form;
    bool decoratedAsPanel = false;
    // Where the window's top-left corner was last put or found, from the screen's.
    int placedX = INT_MIN, placedY = INT_MIN;
    bool leftDown = false;
    bool pressing = false;     // the press is being handled
    bool releaseOwed = false;  // its release was taken meanwhile
    guint32 lastPress = 0;
    double lastX = 0, lastY = 0;
    int clicks = 0;
    std::set<guint16> held;
};

} // namespace

std::unique_ptr<WindowPeer> NewGtkWindowPeer(NativeWindow& model)
{
    return std::make_unique<GtkWindowPeer>(model);
}

} // namespace Platform
