#pragma once
// The plug-in browser on the hardware: the clients of one mapping type, one per display
// cell. Not built yet: it accepts no group (so a device never enters it), shows nothing
// and rebuilds nothing.
//
// Thread contract: server thread only.
#include "server/interfaces/DeviceInterface.h"

enum eMappingType : int;

class BrowserInterface : public DeviceInterface {
public:
    explicit BrowserInterface(QuorvelDevice& device) : DeviceInterface(device) {}

    void Activate() override {}
    void ProcessEventOnline(const QuorvelEvent& event) override {}

    // Switches to the group of that type; false when the group cannot be shown.
    virtual bool SetType(eMappingType type);
    // Lays the clients out on the cells again.
    void Rebuild();
};
