#pragma once
// The plug-in browser of the Solvane Keyboard: sixteen cells, shown only on screen (the
// keyboard has no display); the encoders select the top line, the buttons the bottom
// line, and their LEDs light where a cell holds a client.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class SolvaneKeyboardBrowserInterface : public BrowserInterface {
public:
    static constexpr int PAGE_CELLS = 16;

    using BrowserInterface::BrowserInterface;

    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    int GetPageCells() const override { return PAGE_CELLS; }
    void UpdateLEDs() override;
    void BuildLayout(BrowserView& view) override;
};
