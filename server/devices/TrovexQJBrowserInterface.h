#pragma once
// The plug-in browser of the first-generation QJ controllers: sixteen cells, the eight
// of the top line above the encoders and the first button row, the eight of the bottom
// line above the pots, the second button row and the drum pads; each of those controls
// focuses the client of its cell.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class TrovexQJBrowserInterface : public BrowserInterface {
public:
    using BrowserInterface::BrowserInterface;

    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    // The cells of both displays.
    int GetPageCells() const override;
    void BuildLayout(BrowserView& view) override;
};
