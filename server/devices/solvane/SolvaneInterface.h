#pragma once
// The mapping page of the Solvane: the eight encoder rings, the eight lit buttons and
// the crossfader, 17 controls a page, and the root menu on the function buttons. In
// learn mode the crossfader still moves its value; only touching it starts learn.
//
// Thread contract: server thread only.
#include "server/devices/RowListInterface.h"

class SolvaneQuorvelDevice;

class SolvaneInterface : public RowListInterface {
public:
    static constexpr int PAGE_SIZE = 17;
    // The on-screen size of every control.
    static constexpr double W = 0.0958;
    static constexpr double H = 0.11975;
    struct Place {
        double x;
        double y;
    };
    // Where control 0 to 15 (encoders, then buttons) stands on screen.
    static Place PlaceOf(int control);

    SolvaneInterface(SolvaneQuorvelDevice& device, Mapping& mapping);

    int GetPageSize() const override { return PAGE_SIZE; }
    void BuildLayout(ControlsRootView& view) override;
};
