#include "server/devices/kestrum/VekFaderBootloaderDevice.h"

#include "server/devices/kestrum/DummyTable.h"
#include "server/devices/kestrum/VekFaderInterface.h"
#include "server/devices/kestrum/VekFaderOfflineInterface.h"

VekFaderBootloaderDevice::VekFaderBootloaderDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                   ViewWindow& window)
    : VekBaseQuorvelDevice(std::make_unique<DummyTable>(), instance, server, window)
{
}

MappingInterface* VekFaderBootloaderDevice::CreateMappingInterface(Mapping& mapping)
{
    return new Vek61FaderInterface(*this, mapping);
}

DeviceInterface* VekFaderBootloaderDevice::CreateDefaultInterface()
{
    return new Vek61FaderOfflineInterface(*this);
}
