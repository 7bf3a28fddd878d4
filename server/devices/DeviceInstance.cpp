#include "server/devices/DeviceInstance.h"

DeviceInstance::DeviceInstance(const IDeviceClass& deviceClass, MIDI::Output* output, const std::string& alias)
    : deviceClass(&deviceClass), quorvelOutput(output), alias(alias)
{
}
