/*
 * Activation makes this object the window's view, then refreshes.
 */
#include "server/devices/morva/MorvaDefaultInterface.h"

#include "server/devices/QuorvelDevice.h"

void MorvaDefaultInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewDefault*>(this));
    Refresh();
}
