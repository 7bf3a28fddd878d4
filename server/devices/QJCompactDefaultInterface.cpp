#include "server/devices/QJCompactDefaultInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/devices/TrovexQJDefaultInterface.h"

namespace {

constexpr int MENU_BANK = 87;

} // namespace

void QJCompactDefaultInterface::Activate()
{
    about = true;
    Refresh();
    device.ViewWindowSetView(static_cast<IViewDefault*>(this));
}

void QJCompactDefaultInterface::Refresh()
{
    if (about)
        TrovexQJDefaultInterface::ShowAboutScreen(device, 0);
    else
        TrovexQJDefaultInterface::ShowMenuScreen(device, 0);
}

void QJCompactDefaultInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    DefaultInterface::ProcessEventOnline(event);
    if (event.value == 0.0f)
        return;
    switch (event.code) {
    case 80:
    case 81:
    case 82:
    case 83:
    case 85:
    case 86:
    case 106:
        about = true;
        break;
    case MENU_BANK:
        about = false;
        break;
    default:
        return;
    }
    Refresh();
}
