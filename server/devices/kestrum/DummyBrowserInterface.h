#pragma once
// The plug-in browser of the Kestrum keyboard's ports, which have none: no cells, no
// selection by the controls, nothing on screen. Paging and the group buttons keep the
// browser's own behaviour.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class DummyBrowserInterface : public BrowserInterface {
public:
    using BrowserInterface::BrowserInterface;

    void ProcessEventOnlineInternal(const QuorvelEvent& event) override {}
    int GetPageCells() const override { return 0; }
    void BuildLayout(BrowserView& view) override {}
};
