#include "server/devices/QJCompactBrowserInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/view/BrowserView.h"

namespace {

constexpr int BANK = 8;
// The four encoder banks and the three button banks.
constexpr int LAST_BANK_CONTROL = 55;
constexpr double CELL_X = 0.035;
constexpr double CELL_Y = 0.22;
constexpr double CELL_SIZE = 0.1175;

} // namespace

void QJCompactBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    if (event.value != 0.0f && event.code >= 0 && event.code <= LAST_BANK_CONTROL)
        SelectMapping(event.code % BANK);
}

int QJCompactBrowserInterface::GetPageCells() const
{
    return device.GetNumCells(0);
}

void QJCompactBrowserInterface::BuildLayout(BrowserView& view)
{
    const int cells = GetPageCells();
    for (int position = 0; position < cells; ++position)
        view.AddControl(position + GetPage() * cells, CELL_X + CELL_SIZE * position, CELL_Y, CELL_SIZE, CELL_SIZE);
}
