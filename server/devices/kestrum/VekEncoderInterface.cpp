#include "server/devices/kestrum/VekEncoderInterface.h"

#include "server/devices/kestrum/VekEncoderQuorvelDevice.h"
#include "server/devices/kestrum/VekScreens.h"
#include "server/interfaces/EncoderRow.h"
#include "server/maps/Mapping.h"
#include "server/view/ControlsRootView.h"

namespace {

// On-screen places, in fractions of the window: two lines of four encoders.
constexpr int PER_LINE = 4;
constexpr double X = 0.065625, STEP = 0.23125, W = 0.165625, H = 0.1390625;
constexpr double LINE_Y[] = {0.325, 0.53125};

} // namespace

VekEncoderInterface::VekEncoderInterface(VekEncoderQuorvelDevice& device, Mapping& mapping)
    : MappingInterface(mapping, device),
      row(std::make_unique<LEDEncoderRow>(ControlRow::NO_SELECT, VekEncoderQuorvelDevice::DISPLAY, *this, mapping))
{
    row->SetCount(PAGE_SIZE);
    row->SetFirst(0);
}

VekEncoderInterface::~VekEncoderInterface() = default;

IViewRow* VekEncoderInterface::GetRow(int index)
{
    return index == 0 ? row.get() : nullptr;
}

void VekEncoderInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
    row->Activate(true);
    row->LEDActivate();
    // The encoders go into the mode of the map's kind, past the output hook.
    int mode = -1;
    switch (mapping->GetDefaultType()) {
    case MAPPING_MIXER: mode = VekEncoderQuorvelDevice::MIXER_MODE; break;
    case MAPPING_FX:
    case MAPPING_INST: mode = VekEncoderQuorvelDevice::PLUGIN_MODE; break;
    case MAPPING_USER: break;
    }
    if (mode >= 0)
        device.WriteOutputEvent({mode, 1.0f, QuorvelEvent::ABSOLUTE, 0});
}

void VekEncoderInterface::OnDeActivate(bool send)
{
    row->DeActivate(send);
    row->LEDDeActivate(send);
    device.WriteOutputEvent({VekEncoderQuorvelDevice::MIDI_MODE, 1.0f, QuorvelEvent::ABSOLUTE, 0});
}

void VekEncoderInterface::Refresh()
{
    row->Refresh();
    device.ViewWindowRefresh();
}

void VekEncoderInterface::Update(int elapsedMs)
{
    row->Update(elapsedMs);
}

void VekEncoderInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    row->ControlHasChanged(index, fromServer, reshow);
}

void VekEncoderInterface::NormaliseRange(Control& control, int index) const
{
    row->NormaliseRange(control, index);
}

void VekEncoderInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    ProcessVekRelease(*this, event);
    row->ProcessEventOnline(event);
}

bool VekEncoderInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    row->ProcessEventOffline(event);
    return true;
}

void VekEncoderInterface::LayoutControls(ControlsRootView& view)
{
    for (int i = 0; i < PAGE_SIZE; ++i)
        view.AddControl(row->GetType(), row.get(), i, X + (i % PER_LINE) * STEP, LINE_Y[i / PER_LINE], W, H);
}

void Vek25EncoderInterface::BuildLayout(ControlsRootView& view)
{
    AddVekSection(view, VekEncoderSection(25));
    LayoutControls(view);
}

void Vek49EncoderInterface::BuildLayout(ControlsRootView& view)
{
    AddVekSection(view, VekEncoderSection(49));
    LayoutControls(view);
}

void Vek61EncoderInterface::BuildLayout(ControlsRootView& view)
{
    AddVekSection(view, VekEncoderSection(61));
    LayoutControls(view);
}
