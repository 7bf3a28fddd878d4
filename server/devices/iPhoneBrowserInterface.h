#pragma once
// The plug-in browser of the phone app: sixteen cells in a grid of four by four, each
// selected by its own button (codes 2 to 17), lit brighter for the client shown by
// default.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class iPhoneBrowserInterface : public BrowserInterface {
public:
    static constexpr int CELLS = 16;
    static constexpr int FIRST_CELL_CODE = 2;

    using BrowserInterface::BrowserInterface;

    // The browser screen, then the browser.
    void Activate() override;
    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    // 2 for the default client's cell, 1 for another client's, 0 for an empty one; and
    // the view LED.
    void UpdateLEDs() override;
    int GetPageCells() const override { return CELLS; }
    void BuildLayout(BrowserView& view) override;
};
