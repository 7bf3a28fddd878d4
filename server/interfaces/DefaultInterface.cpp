/*
 * Posts the view and page LEDs, then gives the home page to the view window; button presses go on
 * to the device as a view press, a browser request or an event for the on-screen page.
 */
#include "server/interfaces/DefaultInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/maps/Mapping.h"

void DefaultInterface::Activate()
{
    Refresh();
    device.ViewWindowSetView(static_cast<IViewDefault*>(this));
}

void DefaultInterface::Refresh()
{
    device.PostOutputEvent({QUORVEL_VIEW, device.ViewWindowIsShown() ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
    device.PostOutputEvent({QUORVEL_PAGE_UP, 0.0f, QuorvelEvent::ABSOLUTE, 0});
    device.PostOutputEvent({QUORVEL_PAGE_DOWN, 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void DefaultInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    if (event.value == 0.0f)
        return;
    switch (event.code) {
    case QUORVEL_VIEW:
        device.OnViewPress(static_cast<IViewDefault&>(*this));
        break;
    case QUORVEL_GROUP_USER:
    case QUORVEL_GROUP_FX:
    case QUORVEL_GROUP_INST:
    case QUORVEL_GROUP_MIXER:
        // The offset from QUORVEL_GROUP_USER is the mapping type, 0 for that button itself, so the
        // group codes must stay consecutive and in the order of eMappingType.
        device.EnterBrowser(eMappingType(event.code - QUORVEL_GROUP_USER));
        break;
    default:
        device.ViewWindowProcessEvent(event);
        break;
    }
}
