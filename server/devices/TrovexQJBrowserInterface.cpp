#include "server/devices/TrovexQJBrowserInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/view/BrowserView.h"

#include <array>

namespace {

// Pots and drum pads select on any event (a pad's release too), the others on a press only.
constexpr std::array<TrovexQJBrowserInterface::Selector, 5> kSelectors{{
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

int TrovexQJBrowserInterface::SelectedPosition(const QuorvelEvent& event, std::span<const Selector> selectors)
{
    for (const Selector& selector : selectors) {
        if (event.code < selector.first || event.code > selector.last)
            continue;
        if (selector.pressOnly && event.value == 0.0f)
            return -1;
        return selector.cell + event.code - selector.first;
    }
    return -1;
}

void TrovexQJBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    const int position = SelectedPosition(event, kSelectors);
    if (position >= 0)
        SelectMapping(position);
}

int TrovexQJBrowserInterface::GetPageCells() const
{
    return device.GetNumCells(0) + device.GetNumCells(1);
}

void TrovexQJBrowserInterface::BuildLayout(BrowserView& view)
{
    BuildTwoLines(view, GetPageCells(), GetPage());
}

void TrovexQJBrowserInterface::BuildTwoLines(BrowserView& view, int cells, int page)
{
    for (int position = 0; position < cells; ++position) {
        const double x = CELL_X + CELL_STEP * (position % CELLS_PER_LINE);
        const double y = position < CELLS_PER_LINE ? TOP_Y : BOTTOM_Y;
        view.AddControl(position + page * cells, x, y, CELL_SIZE, CELL_SIZE);
    }
}
