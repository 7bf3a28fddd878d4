#include "server/devices/QJMkIIDefaultInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/devices/TrovexQJDefaultInterface.h"

namespace {

constexpr int kModeLED = 78;

} // namespace

void QJMkIIDefaultInterface::Refresh()
{
    const std::string blank(71, ' ');
    device.SetDisplayText(blank, 0, 0, 0);
    device.SetDisplayText(blank, 0, 1, 0);
    device.PostOutputEvent({kModeLED, 1.0f, QuorvelEvent::ABSOLUTE, 0});
    device.PostOutputEvent({QUORVEL_VIEW, device.ViewWindowIsShown() ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
    TrovexQJDefaultInterface::ShowAboutScreen(device, 0);
}
