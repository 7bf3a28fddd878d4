#pragma once
// The pages the view window shows. Headless, only the controls page of a mapping
// interface is built: the view's edit commands act on its map and its device counts as
// viewed. The home, browser, offline-editor, setup and update pages come with the
// on-screen view; until then the window shows no page for them.
//
// Thread contract: made and dropped by the view window under its page lock (the server
// thread gives it pages); read under the same lock (ViewWindow::UsePage).
#include "server/interfaces/IViewInterface.h"

class RootView {
public:
    virtual ~RootView() = default;
    // The device the page belongs to, or null.
    virtual const QuorvelDevice* GetViewingDevice() const { return nullptr; }
    // The page's mapping interface; null when the page shows no map.
    virtual IViewInterface* GetViewInterface() const { return nullptr; }
};

// The standard controls page: one map's rows and pages, edited through its interface.
class ControlsView : public RootView {
public:
    explicit ControlsView(IViewInterface& ui) : ui(&ui) {}
    const QuorvelDevice* GetViewingDevice() const override { return ui->GetViewingDevice(); }
    IViewInterface* GetViewInterface() const override { return ui; }

private:
    IViewInterface* ui;
};
