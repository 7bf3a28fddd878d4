#include "server/devices/heliotrax/HeliotraxInterface.h"

#include "server/devices/SolvaneKeyboardTypeDevice.h"
#include "server/devices/heliotrax/Heliotrax.h"
#include "server/view/ControlsRootView.h"

namespace {

constexpr int NONE = RowPlan::NONE;
constexpr std::array<RowPlan, 5> kRows{{
    {RowKind::Encoders, NONE, 0, 8, 0},
    {RowKind::Encoders, NONE, NONE, 1, 8},      // encoder 9
    {RowKind::Sliders, NONE, NONE, 1, 9},       // modulation wheel
    {RowKind::Pots, NONE, NONE, 1, 10},         // expression
    {RowKind::PedalButton, NONE, NONE, 1, 11},  // sustain pedal
}};

// On-screen placement.
constexpr double X = 0.035;
constexpr double STEP = 0.0928;
constexpr double W = 0.0928;
constexpr double H = 0.116;

} // namespace

HeliotraxInterface::HeliotraxInterface(HeliotraxQuorvelDevice& device, Mapping& mapping)
    : RowListInterface(mapping, device), synth(device)
{
    AddRows(kRows, NONE, NONE);
}

void HeliotraxInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    if (event.code == QUORVEL_NULL && event.value == 0.0f) {
        synth.ShowSynthOnlyControlMessage();
        return;
    }
    if (SolvaneKeyboardTypeDevice::ApplyKeyboardState(*mapping, event))
        return;
    RowListInterface::ProcessEventOnline(event);
}

void HeliotraxInterface::BuildLayout(ControlsRootView& view)
{
    IViewRow* encoders = GetRow(0);
    for (int i = 0; i < 8; ++i)
        view.AddControl(encoders->GetType(), encoders, i, X + STEP * i, 0.16, W, H);
    view.AddControl(encoders->GetType(), GetRow(1), 0, 0.8274, 0.21, 0.12064, 0.1508);
    view.AddControl(CONTROL_MOD_WHEEL, GetRow(2), 0, 0.1742, 0.33, W, H);
    view.AddControl(CONTROL_EXPRESSION_PEDAL, GetRow(3), 0, 0.33196, 0.386, W, H);
    view.AddControl(CONTROL_SUSTAIN_PEDAL, GetRow(4), 0, 0.52684, 0.386, W, H);
}
