/*
 * Ties the browser's cells to the pads in both directions: a press becomes a cell number for
 * SelectMapping, while UpdateLEDs lights the cells of the current page. UpdateLEDs and BuildLayout
 * both start at page times PAGE_CELLS, so pads and screen show the same cells row by row.
 */
#include "server/devices/morva/MorvaBrowserInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/view/BrowserView.h"

#include <array>

namespace {

constexpr int BLOCK = 4;
constexpr int GRID_WIDTH = 8;
constexpr int FIRST_LOWER_HALF = 32;
constexpr double X = 0.28;
constexpr double SIZE = 0.11;
constexpr std::array<double, BLOCK> kY{0.1, 0.21, 0.32, 0.43};

// The pad of a cell of the block.
int PadOf(int cell)
{
    // Cell 11 is row 2, column 3 of the block, so pad 2 * 8 + 3 = 19; the press handler does the
    // reverse.
    return (cell / BLOCK) * GRID_WIDTH + cell % BLOCK;
}

} // namespace

void MorvaBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    const int id = event.code;
    // Bit 2 of a pad number is clear only in columns 0 to 3, so pad 20 (row 2, column 4) is
    // ignored.
    const bool inBlock = id >= 0 && id < FIRST_LOWER_HALF && (id & BLOCK) == 0;
    if (inBlock && event.value != 0.0f)
        SelectMapping((id & 7) + (id / GRID_WIDTH) * BLOCK);
}

void MorvaBrowserInterface::UpdateLEDs()
{
    const int firstCell = GetPage() * PAGE_CELLS;
    for (int cell = 0; cell < PAGE_CELLS; ++cell) {
        const int index = GetServerIndex(firstCell + cell);
        const float value = index < 0 ? EMPTY : index == GetDefaultMapping() ? FOCUSED : OCCUPIED;
        device.PostOutputEvent({PadOf(cell), value, QuorvelEvent::ABSOLUTE, 0});
    }
    device.PostOutputEvent({QUORVEL_VIEW, device.ViewWindowIsShown() ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void MorvaBrowserInterface::BuildLayout(BrowserView& view)
{
    const int firstCell = GetPage() * PAGE_CELLS;
    for (int r = 0; r < BLOCK; ++r)
        for (int c = 0; c < BLOCK; ++c)
            view.AddControl(firstCell + r * BLOCK + c, X + c * SIZE, kY[std::size_t(r)], SIZE, SIZE);
}
