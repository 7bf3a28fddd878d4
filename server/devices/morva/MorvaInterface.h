#pragma once
// The mapping page of the grid controller: nine rows of eight lit buttons (the eight
// grid rows, then the right-hand column), 72 controls a page, and the root menu on the
// function buttons.
//
// Thread contract: server thread only.
#include "server/devices/RowListInterface.h"

class MorvaQuorvelDevice;

class MorvaInterface : public RowListInterface {
public:
    static constexpr int PAGE_SIZE = 72;

    MorvaInterface(MorvaQuorvelDevice& device, Mapping& mapping);

    int GetPageSize() const override { return PAGE_SIZE; }
    void BuildLayout(ControlsRootView& view) override;
};
