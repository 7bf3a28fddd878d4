/*
 * Builds the mapping page from three rows and places them on screen. PlaceOf also serves the
 * browser's layout, so moving an encoder or button here moves the browser's cells too.
 */
#include "server/devices/solvane/SolvaneInterface.h"

#include "server/devices/solvane/Solvane.h"
#include "server/view/ControlsRootView.h"

namespace {

constexpr int NONE = RowPlan::NONE;
// First codes 0, 8 and 16 match those the control table gives encoders, buttons and crossfader.
constexpr std::array<RowPlan, 3> kRows{{
    {RowKind::LEDEncoders, NONE, 0, 8, 0},
    {RowKind::LEDButtons, NONE, 0, 8, 8, 8},
    {RowKind::Sliders, NONE, 0, 1, 16},  // the crossfader
}};
constexpr int MENU_DISPLAY = 1;
constexpr int CROSSFADER_ROW = 2;
constexpr int CONTROLS = 8;

// The encoders stand in an arch; the buttons in a line below them.
constexpr std::array<double, CONTROLS> kX{0.02, 0.1158, 0.2116, 0.3074, 0.5948, 0.6906, 0.7864, 0.8822};
constexpr std::array<double, CONTROLS> kEncoderY{0.15, 0.24, 0.1, 0.2, 0.2, 0.1, 0.24, 0.15};
constexpr double BUTTON_Y = 0.41;
// Midway between the fourth and fifth encoder columns, in the gap kX leaves.
constexpr double CROSSFADER_X = 0.4511;
constexpr double CROSSFADER_Y = 0.28;

} // namespace

SolvaneInterface::Place SolvaneInterface::PlaceOf(int control)
{
    // Control 11 is button 3, at x 0.3074 on the button line. The number must not be negative, as
    // the remainder indexes the arrays.
    const std::size_t i = std::size_t(control % CONTROLS);
    return {kX[i], control < CONTROLS ? kEncoderY[i] : BUTTON_Y};
}

SolvaneInterface::SolvaneInterface(SolvaneQuorvelDevice& device, Mapping& mapping) : RowListInterface(mapping, device)
{
    AddRows(kRows, NONE, MENU_DISPLAY);
    // The cast is unchecked: AddRows must have run, and CROSSFADER_ROW must name the Sliders row.
    static_cast<PotRow&>(*rows[CROSSFADER_ROW]).SetLearnByTouch(true);
}

void SolvaneInterface::BuildLayout(ControlsRootView& view)
{
    for (int control = 0; control < 2 * CONTROLS; ++control) {
        IViewRow* row = GetRow(control / CONTROLS);
        const Place place = PlaceOf(control);
        view.AddControl(row->GetType(), row, control % CONTROLS, place.x, place.y, W, H);
    }
    view.AddControl(CONTROL_CROSSFADER, GetRow(CROSSFADER_ROW), 0, CROSSFADER_X, CROSSFADER_Y, W, H);
}
