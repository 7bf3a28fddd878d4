#pragma once
// The plug-in browser of the grid controller: sixteen cells a page on the upper-left
// 4 x 4 block of pads; a pad lights dimly where its cell holds a client and brightly
// for the client the device controls.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class MorvaBrowserInterface : public BrowserInterface {
public:
    static constexpr int PAGE_CELLS = 16;
    // The LED values of a cell's pad.
    static constexpr float EMPTY = 0.0f;
    static constexpr float OCCUPIED = 1.0f;
    static constexpr float FOCUSED = 3.0f;

    using BrowserInterface::BrowserInterface;

    // A press on a pad of the block selects its cell.
    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    int GetPageCells() const override { return PAGE_CELLS; }
    void UpdateLEDs() override;
    void BuildLayout(BrowserView& view) override;
};
