#pragma once
// The plug-in browser of the QJ MkII and the Vuno MkII: sixteen cells in two lines of
// eight on the one display; the encoders and the first button row select the top line,
// the pots, the second button row and the drum pads the bottom line. The encoder rings
// and the two button rows light where a cell holds a client.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class QJMkIIBrowserInterface : public BrowserInterface {
public:
    using BrowserInterface::BrowserInterface;

    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    // Two lines of the display's cells.
    int GetPageCells() const override;
    void UpdateLEDs() override;
    void BuildLayout(BrowserView& view) override;
};
