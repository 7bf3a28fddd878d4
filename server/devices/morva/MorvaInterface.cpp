/*
 * Describes the mapping page as a table of rows, which the constructor hands to the row list, and
 * places the same rows on screen. BuildLayout finds rows by their index in the table, so the
 * table's order and the layout must change together.
 */
#include "server/devices/morva/MorvaInterface.h"

#include "server/devices/morva/Morva.h"
#include "server/view/ControlsRootView.h"

namespace {

constexpr int NONE = RowPlan::NONE;
// The last number is the row's first control code, eight further each row, so the nine rows cover
// codes 0 to 71 without a gap.
constexpr std::array<RowPlan, 9> kRows{{
    {RowKind::LEDButtons, NONE, NONE, 8, 0},
    {RowKind::LEDButtons, NONE, NONE, 8, 8},
    {RowKind::LEDButtons, NONE, NONE, 8, 16},
    {RowKind::LEDButtons, NONE, NONE, 8, 24},
    {RowKind::LEDButtons, NONE, NONE, 8, 32},
    {RowKind::LEDButtons, NONE, NONE, 8, 40},
    {RowKind::LEDButtons, NONE, NONE, 8, 48},
    {RowKind::LEDButtons, NONE, NONE, 8, 56},
    {RowKind::LEDButtons, NONE, NONE, 8, 64},  // the right-hand column
}};
constexpr int MENU_DISPLAY = 1;
constexpr int COLUMN_ROW = 8;

// On-screen placement: the grid from the left, the column at its right.
constexpr double X = 0.02;
constexpr double Y = 0.1;
constexpr double STEP_X = 0.10694444444444444;
constexpr double STEP_Y = 0.05524285714285714;
constexpr double W = 0.10644444444444444;
constexpr double H = 0.06842857142857142;
// Equals X + 8 * STEP_X: the column stands where a ninth grid column would.
constexpr double COLUMN_X = 0.8755555555555555;

} // namespace

MorvaInterface::MorvaInterface(MorvaQuorvelDevice& device, Mapping& mapping) : RowListInterface(mapping, device)
{
    AddRows(kRows, NONE, MENU_DISPLAY);
}

void MorvaInterface::BuildLayout(ControlsRootView& view)
{
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            view.AddControl(CONTROL_GRID_PAD, GetRow(i), j, X + j * STEP_X, Y + i * STEP_Y, W, H);
    for (int i = 0; i < 8; ++i)
        view.AddControl(CONTROL_GRID_BUTTON, GetRow(COLUMN_ROW), i, COLUMN_X, Y + i * STEP_Y, W, H);
}
