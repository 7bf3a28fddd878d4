#pragma once
// The plug-in browser of the Heliotrax: eight cells a page on one line of the display,
// selected by the eight encoders; a synth-only button shows its message.
//
// Thread contract: server thread only.
#include "server/interfaces/BrowserInterface.h"

class HeliotraxQuorvelDevice;

class HeliotraxBrowserInterface : public BrowserInterface {
public:
    static constexpr int PAGE_CELLS = 8;

    HeliotraxBrowserInterface(HeliotraxQuorvelDevice& device, QuorvelServer& server);

    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    int GetPageCells() const override { return PAGE_CELLS; }
    // The encoders' rings light where a cell holds a client.
    void UpdateLEDs() override;
    // The rings go dark.
    void OnDeActivate(bool send) override;
    void BuildLayout(BrowserView& view) override;

private:
    HeliotraxQuorvelDevice& synth;
};
