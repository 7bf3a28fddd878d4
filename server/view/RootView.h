#pragma once
// The pages the view window shows. Headless, only the controls page of a mapping
// interface is built: the view's edit commands act on its map and its device counts as
// viewed. The home, browser, offline-editor, setup and update pages come with the
// on-screen view; until then the window shows no page for them.
//
// Thread contract: made, checked and dropped by the view window on the server thread,
// under the window's page lock.
class IViewInterface;
class QuorvelDevice;
class ServerClient;

class RootView {
public:
    virtual ~RootView() = default;
    // The device the page belongs to, or null. Only compared: it may have gone.
    virtual const QuorvelDevice* GetViewingDevice() const { return nullptr; }
    // The page's mapping interface; null when the page shows no map. Valid while IsLive.
    virtual IViewInterface* GetViewInterface() const { return nullptr; }
    // Whether what the page shows still exists. A map goes with its client or its
    // device, and not always through its device's current interface, which would take
    // the page down with it.
    virtual bool IsLive() const { return true; }
};

// The standard controls page: one map's rows and pages, edited through its interface.
class ControlsView : public RootView {
public:
    explicit ControlsView(IViewInterface& ui);
    const QuorvelDevice* GetViewingDevice() const override { return device; }
    IViewInterface* GetViewInterface() const override { return ui; }
    // The device is still listed and still has this interface for the client's map.
    bool IsLive() const override;

private:
    IViewInterface* ui;
    const QuorvelDevice* device;
    const ServerClient* client;
};
