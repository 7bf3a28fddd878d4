#include "server/devices/NetworkDeviceOSX.h"

#include "server/devices/DeviceInstance.h"
#include "server/devices/NetworkDeviceClass.h"

namespace Network {

void Open() {}

void Close() {}

} // namespace Network

// The peer list is always empty until the transport is built.
std::vector<DeviceInstance> NetworkDeviceClass::CreateInstances() const
{
    return {};
}
