#pragma once
// The plug-in browser of the QJ Compact: the eight cells of its one display; in every
// encoder and button bank the control of a column selects that column's cell.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class QJCompactBrowserInterface : public BrowserInterface {
public:
    using BrowserInterface::BrowserInterface;

    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    // The display's cells.
    int GetPageCells() const override;
    void BuildLayout(BrowserView& view) override;
};
