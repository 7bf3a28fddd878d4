#include "server/devices/TrovexQJBrowserInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/view/BrowserView.h"

#include <array>

namespace {

// The controls that select a cell: codes first to last select cells from cell on. Pots
// and drum pads select on any event (a pad's release too), the others on a press only.
struct Selector {
    int first;
    int last;
    int cell;
    bool pressOnly;
};
constexpr std::array<Selector, 5> kSelectors{{
    {24, 31, 0, true},   // the first button row: the top line
    {0, 7, 0, true},     // encoders: the top line
    {32, 39, 8, true},   // the second button row: the bottom line
    {8, 15, 8, false},   // pots: the bottom line
    {48, 55, 8, false},  // drum pads: the bottom line
}};

constexpr int CELLS_PER_LINE = 8;
constexpr double CELL_X = 0.035;
constexpr double CELL_STEP = 0.11720625;
constexpr double CELL_SIZE = 0.111625;
constexpr double TOP_Y = 0.15;
constexpr double BOTTOM_Y = 0.38;

} // namespace

void TrovexQJBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    for (const Selector& selector : kSelectors) {
        if (event.code < selector.first || event.code > selector.last)
            continue;
        if (!selector.pressOnly || event.value != 0.0f)
            SelectMapping(selector.cell + event.code - selector.first);
        return;
    }
}

int TrovexQJBrowserInterface::GetPageCells() const
{
    return device.GetNumCells(0) + device.GetNumCells(1);
}

void TrovexQJBrowserInterface::BuildLayout(BrowserView& view)
{
    const int cells = GetPageCells();
    for (int position = 0; position < cells; ++position) {
        const double x = CELL_X + CELL_STEP * (position % CELLS_PER_LINE);
        const double y = position < CELLS_PER_LINE ? TOP_Y : BOTTOM_Y;
        view.AddControl(position + GetPage() * cells, x, y, CELL_SIZE, CELL_SIZE);
    }
}
