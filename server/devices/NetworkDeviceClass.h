#pragma once
// A model whose units are peers on the local network rather than MIDI ports: its
// instances come from the network transport's peer list, one per connection.
//
// Thread contract: as IDeviceClass; CreateInstances runs on the server thread.
#include "server/devices/IDeviceClass.h"

class NetworkDeviceClass : public IDeviceClass {
public:
    // One instance per accepted peer not yet in use (the network transport).
    std::vector<DeviceInstance> CreateInstances(const std::set<OutputId>&) const override;
    // Network units take no firmware from the server.
    std::string GetOSUpdateResource(const std::string&) const override { return {}; }
    bool IsFirmwareUpToDate(int) const override { return true; }
    // Whether a change of the peer's ports needs the device rebuilt.
    virtual bool PortSetupChanged(const DeviceInstance&) const { return false; }

protected:
    explicit NetworkDeviceClass(Constants constants) : IDeviceClass(std::move(constants)) {}
};
