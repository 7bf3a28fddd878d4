/*
 * Shows the home view, then darkens encoder rings 0 to 7 and buttons 8 to 15 with zero events, and
 * calls Refresh last.
 */
#include "server/devices/SolvaneKeyboardDefaultInterface.h"

#include "server/devices/QuorvelDevice.h"

namespace {

constexpr int CONTROLS = 8;
constexpr int FIRST_BUTTON = 8;

} // namespace

void SolvaneKeyboardDefaultInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewDefault*>(this));
    for (int i = 0; i < CONTROLS; ++i) {
        device.PostOutputEvent({i, 0.0f, QuorvelEvent::ABSOLUTE, 0});
        device.PostOutputEvent({FIRST_BUTTON + i, 0.0f, QuorvelEvent::ABSOLUTE, 0});
    }
    Refresh();
}
