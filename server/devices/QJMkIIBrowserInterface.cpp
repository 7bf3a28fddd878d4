#include "server/devices/QJMkIIBrowserInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/devices/TrovexQJBrowserInterface.h"

#include <array>

namespace {

using Selector = TrovexQJBrowserInterface::Selector;

// Pots and drum pads select on any event (a pad's release too), the others on a press only.
constexpr std::array<Selector, 5> kSelectors{{
    {24, 31, 0, true},   // the first button row: the top line
    {0, 7, 0, true},     // encoders: the top line
    {32, 39, 8, true},   // the second button row: the bottom line
    {8, 15, 8, false},   // pots: the bottom line
    {56, 63, 8, false},  // drum pads: the bottom line
}};

constexpr int CELLS_PER_LINE = 8;
constexpr int FIRST_TOP_BUTTON = 24;
constexpr int FIRST_BOTTOM_BUTTON = 32;
constexpr float LIT = 127.0f;

} // namespace

void QJMkIIBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    const int position = TrovexQJBrowserInterface::SelectedPosition(event, kSelectors);
    if (position >= 0)
        SelectMapping(position);
}

int QJMkIIBrowserInterface::GetPageCells() const
{
    return 2 * device.GetNumCells(0);
}

void QJMkIIBrowserInterface::UpdateLEDs()
{
    const int firstCell = GetPage() * GetPageCells();
    const auto lit = [&](int position) { return GetServerIndex(firstCell + position) >= 0 ? LIT : 0.0f; };
    for (int i = 0; i < CELLS_PER_LINE; ++i) {
        device.PostOutputEvent({i, lit(i), QuorvelEvent::ABSOLUTE, 0});
        device.PostOutputEvent({FIRST_TOP_BUTTON + i, lit(i), QuorvelEvent::ABSOLUTE, 0});
        device.PostOutputEvent({FIRST_BOTTOM_BUTTON + i, lit(CELLS_PER_LINE + i), QuorvelEvent::ABSOLUTE, 0});
    }
    device.PostOutputEvent({QUORVEL_VIEW, device.ViewWindowIsShown() ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void QJMkIIBrowserInterface::BuildLayout(BrowserView& view)
{
    TrovexQJBrowserInterface::BuildTwoLines(view, GetPageCells(), GetPage());
}
