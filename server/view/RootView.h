#pragma once
// The base of every page of the view window: the root of its widget tree, covering the
// whole window, with a title bar (a dark rounded strip at the top that the mapping pages
// light). It tells the window which device and which map it shows, whether the window
// may be hidden, and receives the shown device's control events.
//
// Thread contract: a page is built on the server thread, which switches pages, and
// installed and destroyed there under the window's lock (the window's own destruction at
// exit, after the server thread has ended, destroys the last one on the main thread); see
// View and ViewWindow for the rest.
#include "server/view/widgets/View.h"

class BGRect;
class IViewInterface;
class QuorvelDevice;
struct QuorvelEvent;

class RootView : public View::View {
public:
    explicit RootView(ViewWindow* window);

    // The map the page shows; null when it shows none.
    virtual IViewInterface* GetViewInterface() const { return nullptr; }
    // The device the page belongs to, or null. Only compared by most callers.
    virtual const QuorvelDevice* GetViewingDevice() const { return nullptr; }
    // True keeps the window shown.
    virtual bool VetoHide() const { return false; }
    // A control event of the shown device.
    virtual void ProcessQuorvelEvent(const QuorvelEvent& event) {}
    // What the page shows (its device, or the map's interface) is about to be destroyed:
    // the page lets go of it at once, and the window drops the page at its next safe
    // point. Server thread, under the window's lock.
    void SourceGoing();
    // False once SourceGoing was called.
    bool IsLive() const { return live; }

    bool IsSelectable() const override { return false; }
    BGRect* GetTitleBar() const { return titleBar; }

protected:
    // Destroys the title bar (a page without one).
    void RemoveTitleBar();
    // Lets go of what the page shows: from here on the page does not reach it, not even
    // when it is destroyed.
    virtual void OnSourceGone() {}

    BGRect* titleBar;

private:
    bool live = true;
};
