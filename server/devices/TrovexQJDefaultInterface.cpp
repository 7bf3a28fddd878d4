/*
 * Writes the home screen in one pass: Refresh puts the menu on display 1, posts the output event
 * for its row select, then puts the about text on display 0.
 */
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
    ShowMenuScreen(device, 1);
    device.PostOutputEvent({MENU_SELECT, 1.0f, QuorvelEvent::ABSOLUTE, 0});
    ShowAboutScreen(device, 0);
}

void TrovexQJDefaultInterface::ShowMenuScreen(QuorvelDevice& device, int display)
{
    // The texts below fill columns 9 to 54 only (8 characters from 9, then 38 from 17), so the
    // blanks must go first to take away earlier text beside them.
    const std::string blank(71, ' ');
    device.SetDisplayText(blank, display, 0, 0);
    device.SetDisplayText(blank, display, 1, 0);
    device.SetDisplayText("  View  ", display, 0, 9);
    device.SetDisplayText(device.ViewWindowIsShown() ? "  Open  " : " Closed ", display, 1, 9);
    device.SetDisplayText(GROUPS_TOP, display, 0, 17);
    device.SetDisplayText(GROUPS_BOTTOM, display, 1, 17);
}

void TrovexQJDefaultInterface::ShowAboutScreen(QuorvelDevice& device, int display)
{
    QuorvelApp& app = *QuorvelApp::Get();
    // Eight cells give a width of 72.
    const int width = device.GetNumCells(display) * CELL_WIDTH;
    device.SetDisplayText(CentreOnDisplay(app.GetAboutTitle(), width), display, 0, 0);
    device.SetDisplayText(CentreOnDisplay(app.GetAboutClients() + " | " + app.GetAboutReWire(), width), display, 1,
                          0);
}
