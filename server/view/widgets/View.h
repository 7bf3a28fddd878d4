#pragma once
// The base of every widget and page of the view window: a rectangle in window units
// (1.0 is the window's width on both axes, origin top left, y downwards), an owned list
// of children drawn in order and hit-tested in reverse, visibility, hover, a dirty flag
// that folds redraw requests until the next render, keyboard focus among the children,
// the drag-and-drop hooks, and the dispatch of commands through the tree on the main
// thread and on the server thread.
//
// Thread contract: the main thread renders and dispatches input and main-thread events;
// the server thread dispatches queued events, ticks and notifications. The window's lock
// serialises them where the window takes it (see ViewWindow). RequestRedraw may be
// called on either thread. A tree is built on one thread before the window shows it.
#include "server/view/ViewEvent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ViewWindow;
typedef struct _cairo cairo_t;

namespace View {

enum eNavDirection { NAV_LEFT = 0, NAV_RIGHT = 1, NAV_UP = 2, NAV_DOWN = 3, NAV_NEXT = 4, NAV_PREVIOUS = 5 };

class View {
public:
    using Event = ::View::Event;
    using Data = ::View::Data;
    // The codes read as members, so that widgets name them as View::... too.
    using enum ::View::Command;
    using enum ::View::Notification;
    using enum ::View::SetupCommand;
    using enum ::View::eNavDirection;

    View(ViewWindow* window, int dataId, double x, double y, double w, double h);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Sets the dirty flag of the whole subtree without asking for a repaint.
    virtual void MarkDirty();
    // A change notification of the window (codes in ViewEvent.h); pages react.
    virtual void Notify(int code, void* data) {}
    // Each server tick, with the milliseconds since the last.
    virtual void ServerThreadUpdate(long ms) {}
    // Whether ServerThreadUpdate has work of its own (timers, work another thread hands
    // over): while the shown page has none, an idle server thread sleeps through its ticks.
    virtual bool NeedsServerTicks() const { return false; }
    virtual Data CreateData() { return {}; }
    virtual bool CanReceiveData(const Data& data) const { return false; }
    virtual void ReceiveData(const Data& data) {}
    virtual int GetDataID() const { return dataId; }
    // Only this view's width; the children keep theirs.
    virtual void SetWidth(double width) { w = width; }
    // True consumes the event.
    virtual bool ServerThreadEvent(const Event& event) { return false; }
    virtual bool UIThreadEvent(const Event& event) { return false; }
    virtual void Draw(cairo_t* cr) {}
    // A press with a data id posts it as an event code; see the implementation.
    virtual bool Mouse(double x, double y, bool down, bool dragging, bool doubleClick, bool right);
    virtual bool OnEnter() { return false; }
    virtual bool OnClear() { return false; }
    virtual bool ChildrenAreDragTargets() const { return true; }
    // Called after the visible flag changed.
    virtual void OnShow() {}
    virtual bool IsSelectable() const { return visible; }
    // Draws the focus ring around this view; true.
    virtual bool DrawKeyboardFocus(cairo_t* cr);
    // This child lost the focus.
    virtual void HideKeyboardFocus() {}
    // Draws the focus ring of the deepest focused view; true when one was drawn.
    virtual bool DrawFocus(cairo_t* cr);

    // Draws the subtree that meets the rectangle (window units).
    void Render(cairo_t* cr, double x, double y, double w, double h);
    // Asks the window to repaint this view's rectangle, once until the next render.
    void RequestRedraw();
    bool HandleMouse(double x, double y, bool down, bool dragging, bool doubleClick, bool right);
    // The view under the pointer that may take part in drag and drop; null for none.
    View* FindDragTarget(double x, double y);
    bool HandleUIThreadEvent(const Event& event);
    bool HandleServerThreadEvent(const Event& event);
    // The Return and Delete keys: the deepest focused view first.
    bool Enter();
    bool Clear();

    // Keyboard focus among the children; null or an unknown id as noted.
    void SelectChild(View* child);
    void SelectChild(int dataId);
    void NavNextChild(bool forward);
    void NavClosestChild(eNavDirection direction);
    View* GetFocusedChild() const { return focused; }

    // Shows or hides the subtree.
    void Show(bool show);
    // Moves the subtree.
    void SetX(double x);
    void SetY(double y);

    // Takes ownership of child and appends it; returns it.
    template <class T>
    T* AddChild(std::unique_ptr<T> child)
    {
        T* raw = child.get();
        children.push_back(std::move(child));
        return raw;
    }
    // Destroys one child (nothing when it is not a child), or all of them.
    void RemoveChild(View* child);
    void ClearChildren();
    const std::vector<std::unique_ptr<View>>& GetChildren() const { return children; }

    double GetX() const { return x; }
    double GetY() const { return y; }
    double GetW() const { return w; }
    double GetH() const { return h; }
    bool IsVisible() const { return visible; }
    bool IsHovered() const { return hover; }
    bool IsDirty() const { return dirty; }
    ViewWindow* GetWindow() const { return window; }

    // A handle that expires when this view is destroyed. Views are destroyed under the
    // window's lock, so a holder of the lock may trust what it reads.
    std::weak_ptr<const void> Watch() const { return life; }
    // Main thread: runs a modal step (a question, a message) without the window's lock
    // (ViewWindow::RunUnlocked). Whether this view still exists afterwards: when not, the
    // caller returns at once without touching it, and the input that led here counts as
    // consumed (the tree it was walking may have changed).
    bool RunModal(const std::function<void()>& modal) const;

protected:
    // Queues an event for the server thread; hands one to the page at once on the main
    // thread. Nothing without a window.
    void PostEvent(const Event& event) const;
    void ProcessEvent(const Event& event) const;
    bool Contains(double px, double py) const;

    double x, y, w, h;
    bool hover = false;
    ViewWindow* window;
    View* focused = nullptr;
    int dataId;
    bool visible = true;
    std::atomic<bool> dirty{false};
    std::vector<std::unique_ptr<View>> children;

private:
    const std::shared_ptr<const void> life = std::make_shared<char>(0);
};

} // namespace View
