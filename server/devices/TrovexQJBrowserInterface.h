#pragma once
// The plug-in browser of the first-generation QJ controllers: sixteen cells, the eight
// of the top line above the encoders and the first button row, the eight of the bottom
// line above the pots, the second button row and the drum pads; each of those controls
// focuses the client of its cell. The QJ MkII's browser lays its cells out the same way.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

#include <span>

class TrovexQJBrowserInterface : public BrowserInterface {
public:
    // Controls that select a cell: codes first to last select cells from cell on; with
    // pressOnly a release (value 0) selects nothing.
    struct Selector {
        int first;
        int last;
        int cell;
        bool pressOnly;
    };

    using BrowserInterface::BrowserInterface;

    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    // The cells of both displays.
    int GetPageCells() const override;
    void BuildLayout(BrowserView& view) override;

    // The position on the page that event selects through selectors; -1 for none.
    static int SelectedPosition(const QuorvelEvent& event, std::span<const Selector> selectors);
    // The page's cells in two lines of eight, the top line first.
    static void BuildTwoLines(BrowserView& view, int cells, int page);
};
