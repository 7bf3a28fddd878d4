#include "server/devices/TrovexQJDefaultInterface.h"

#include "midi/DisplayText.h"
#include "server/app/QuorvelApp.h"
#include "server/devices/QuorvelDevice.h"

namespace {

constexpr int MENU_SELECT = 87;
constexpr int CELL_WIDTH = 9;

} // namespace

void TrovexQJDefaultInterface::Refresh()
{
    // The right display: the view button's cell, then the browser's four groups.
    const std::string blank(71, ' ');
    device.SetDisplayText(blank, 1, 0, 0);
    device.SetDisplayText(blank, 1, 1, 0);
    device.SetDisplayText("  View  ", 1, 0, 9);
    device.SetDisplayText(device.ViewWindowIsShown() ? "  Open  " : " Closed ", 1, 1, 9);
    device.SetDisplayText(GROUPS_TOP, 1, 0, 17);
    device.SetDisplayText(GROUPS_BOTTOM, 1, 1, 17);
    device.PostOutputEvent({MENU_SELECT, 1.0f, QuorvelEvent::ABSOLUTE, 0});

    QuorvelApp& app = *QuorvelApp::Get();
    const int width = device.GetNumCells(0) * CELL_WIDTH;
    device.SetDisplayText(CentreOnDisplay(app.GetAboutTitle(), width), 0, 0, 0);
    device.SetDisplayText(CentreOnDisplay(app.GetAboutClients() + " | " + app.GetAboutReWire(), width), 0, 1, 0);
}
