#pragma once
// The base of every page of the view window: the root of its widget tree, covering the
// whole window, with a title bar (a dark rounded strip at the top that the mapping pages
// light). It tells the window which device and which map it shows, whether the window
// may be hidden, and receives the shown device's control events.
//
// Thread contract: a page is built on the thread that switches to it (the server
// thread, or the main thread for a setup page's own changes) and installed and destroyed
// under the window's lock; see View and ViewWindow for the rest.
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
    // Whether what the page shows still exists (a map goes with its client or device,
    // not always through the device's current interface). Server thread.
    virtual bool IsLive() const { return true; }
    // What the page shows is gone: the page must not reach it again, not even when it is
    // destroyed. Server thread.
    virtual void OnSourceGone() {}

    bool IsSelectable() const override { return false; }
    BGRect* GetTitleBar() const { return titleBar; }

protected:
    // Destroys the title bar (a page without one).
    void RemoveTitleBar();

    BGRect* titleBar;
};
