#pragma once
// Rows of controls that set absolute positions without pick-up: drum pads (a hit sets
// the value; the release counts only for stepped parameters) and touch pads.
//
// Thread contract: server thread only.
#include "server/interfaces/PotRow.h"

class DrumpadRow : public PotRow {
public:
    using PotRow::PotRow;
    eControlType GetType() const override { return CONTROL_DRUM_PAD; }
    void DoMessage(Control& control, float value, const std::uint64_t& time) override;
    void UpdatePickupOffline(int index, float value) override {}
};

class TouchpadRow : public PotRow {
public:
    using PotRow::PotRow;
    void DoMessage(Control& control, float value, const std::uint64_t& time) override;
    void UpdatePickupOffline(int index, float value) override {}
};
