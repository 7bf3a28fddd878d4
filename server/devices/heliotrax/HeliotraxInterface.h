#pragma once
// The mapping page of the Heliotrax: encoders 1 to 8 on the display, encoder 9, the
// modulation wheel, expression and the sustain pedal, 12 controls a page, and the root
// menu. The synth's keyboard reports reach the client's map here, and a synth-only
// button shows its message.
//
// Thread contract: server thread only.
#include "server/devices/RowListInterface.h"

class HeliotraxQuorvelDevice;

class HeliotraxInterface : public RowListInterface {
public:
    static constexpr int PAGE_SIZE = 12;

    HeliotraxInterface(HeliotraxQuorvelDevice& device, Mapping& mapping);

    void ProcessEventOnline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return PAGE_SIZE; }
    void BuildLayout(ControlsRootView& view) override;

private:
    HeliotraxQuorvelDevice& synth;
};
