/*
 * Ties an interface's registration to its lifetime and sends events down the online or offline
 * path.
 */
#include "server/interfaces/DeviceInterface.h"

#include "server/devices/QuorvelDevice.h"

DeviceInterface::DeviceInterface(QuorvelDevice& device) : device(device)
{
    device.AddUI(this);
}

DeviceInterface::~DeviceInterface()
{
    // The derived part is already destroyed here, so virtual calls on this object no longer reach
    // its overrides.
    device.RemoveUI(this);
}

bool DeviceInterface::ProcessQuorvelEvent(const QuorvelEvent& event, bool online)
{
    if (!online)
        return ProcessEventOffline(event);
    // Navigation sees the event first but cannot hold it back from ProcessEventOnline.
    ProcessNavEvent(event);
    ProcessEventOnline(event);
    return true;
}

void DeviceInterface::DeActivate(bool send)
{
    OnDeActivate(send);
    device.ViewWindowClearView();
}
