/*
 * Hands the device its home screen when the view button is released, ignoring other events.
 */
#include "server/interfaces/OfflineEditorInterface.h"

#include "server/devices/QuorvelDevice.h"

void OfflineEditorInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    if (event.code == QUORVEL_VIEW && event.value == 0.0f)
        device.OnViewPress(static_cast<IViewDefault&>(*this));
}
