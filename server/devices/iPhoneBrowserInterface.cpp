#include "server/devices/iPhoneBrowserInterface.h"

#include "server/devices/iPhone.h"
#include "server/view/BrowserView.h"

namespace {

constexpr int COLUMNS = 4;
constexpr double CELL_X = 0.28;
constexpr double CELL_SIZE = 0.11;
constexpr double CELL_Y[4] = {0.1, 0.21, 0.32, 0.43};

} // namespace

void iPhoneBrowserInterface::Activate()
{
    static_cast<iPhoneQuorvelDevice&>(device).ShowScreen(iPhoneQuorvelDevice::SCREEN_BROWSER);
    BrowserInterface::Activate();
}

void iPhoneBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    const int cell = event.code - FIRST_CELL_CODE;
    if (cell >= 0 && cell < CELLS)
        SelectMapping(cell);
}

void iPhoneBrowserInterface::UpdateLEDs()
{
    for (int i = 0; i < CELLS; ++i) {
        const int client = GetServerIndex(i + GetPage() * CELLS);
        const float lit = client >= 0 && client == GetDefaultMapping() ? 2.0f : client >= 0 ? 1.0f : 0.0f;
        device.PostOutputEvent({i + FIRST_CELL_CODE, lit, QuorvelEvent::ABSOLUTE, 0});
    }
    device.PostOutputEvent({QUORVEL_VIEW, device.ViewWindowIsShown() ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void iPhoneBrowserInterface::BuildLayout(BrowserView& view)
{
    for (int i = 0; i < CELLS; ++i)
        view.AddControl(GetPage() * CELLS + i, CELL_X + CELL_SIZE * (i % COLUMNS), CELL_Y[i / COLUMNS], CELL_SIZE,
                        CELL_SIZE);
}
