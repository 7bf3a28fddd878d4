#include "server/devices/iPhoneDefaultInterface.h"

#include "server/devices/iPhone.h"

void iPhoneDefaultInterface::Activate()
{
    static_cast<iPhoneQuorvelDevice&>(device).ShowScreen(iPhoneQuorvelDevice::SCREEN_DEFAULT);
    device.ViewWindowSetView(static_cast<IViewDefault*>(this));
    Refresh();
}

void iPhoneDefaultInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    if (event.value == 0.0f || event.code == QUORVEL_VIEW)
        return;
    DefaultInterface::ProcessEventOnline(event);
}
