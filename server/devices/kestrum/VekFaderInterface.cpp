#include "server/devices/kestrum/VekFaderInterface.h"

#include "server/devices/kestrum/VekBaseQuorvelDevice.h"
#include "server/devices/kestrum/VekScreens.h"
#include "server/interfaces/ButtonRow.h"
#include "server/interfaces/SliderRow.h"
#include "server/maps/Mapping.h"
#include "server/view/ControlsRootView.h"

namespace {

// The rows of a page: the faders on the first display, the two button rows on the second.
constexpr int FADER_DISPLAY = 0;
constexpr int BUTTON_DISPLAY = 1;
constexpr int BUTTON_ROW_FIRSTS[] = {9, 18};

// On-screen places, in fractions of the window: the faders in a line, the buttons of the
// current row in a line under them.
constexpr double STEP = 0.1015625;
constexpr double FADER_X = 0.046875, FADER_Y = 0.303125, FADER_W = 0.090625, FADER_H = 0.290265;
constexpr double BUTTON_X = 0.053125, BUTTON_Y = 0.646875, BUTTON_W = 0.0796875, BUTTON_H = 0.059375;
constexpr int BUTTONS_SHOWN = 9;

} // namespace

VekFaderInterface::VekFaderInterface(VekBaseQuorvelDevice& device, Mapping& mapping)
    : MappingInterface(mapping, device), vek(device)
{
    const int cells = device.GetNumCells(FADER_DISPLAY);
    auto faders = std::make_unique<FeedbackSliderRow>(ControlRow::NO_SELECT, FADER_DISPLAY, *this, mapping);
    faders->SetCount(cells);
    faders->SetFirst(0);
    rows.push_back(std::move(faders));
    for (const int first : BUTTON_ROW_FIRSTS) {
        auto buttons = std::make_unique<LEDButtonRow>(ControlRow::NO_SELECT, BUTTON_DISPLAY, *this, mapping);
        buttons->SetCount(cells);
        buttons->SetFirst(first);
        buttons->SetLEDBase(first);
        rows.push_back(std::move(buttons));
    }
}

VekFaderInterface::~VekFaderInterface() = default;

ControlRow* VekFaderInterface::RowAt(int index) const
{
    return index >= 0 && index < int(rows.size()) ? rows[std::size_t(index)].get() : nullptr;
}

IViewRow* VekFaderInterface::GetRow(int index)
{
    return RowAt(index);
}

void VekFaderInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
    rows[0]->Activate(true);
    const int driven = vek.CurrentButtonRow() + 1;
    // The button rows share the second display, but have no select button that would
    // take it from each other: the row the buttons no longer drive lets go of it here.
    if (driven == 1 || driven == 2)
        RowAt(3 - driven)->DeActivate(false);
    if (ControlRow* buttons = RowAt(driven)) {
        buttons->Activate(true);
        buttons->LEDActivate();
    }
    // A mixer's map puts the keyboard into Quorvel mode, past the output hook.
    if (mapping->GetDefaultType() == MAPPING_MIXER)
        device.WriteOutputEvent({VekBaseQuorvelDevice::QUORVEL_MODE, 1.0f, QuorvelEvent::ABSOLUTE, 0});
}

void VekFaderInterface::OnDeActivate(bool send)
{
    for (const auto& row : rows)
        row->DeActivate(send);
    for (const auto& row : rows)
        row->LEDDeActivate(send);
    device.WriteOutputEvent({VekBaseQuorvelDevice::MIDI_MODE, 1.0f, QuorvelEvent::ABSOLUTE, 0});
}

void VekFaderInterface::Refresh()
{
    for (const auto& row : rows)
        row->Refresh();
    device.ViewWindowRefresh();
}

void VekFaderInterface::Update(int elapsedMs)
{
    for (const auto& row : rows)
        row->Update(elapsedMs);
}

void VekFaderInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    for (const auto& row : rows)
        row->ControlHasChanged(index, fromServer, reshow);
}

void VekFaderInterface::NormaliseRange(Control& control, int index) const
{
    for (const auto& row : rows)
        row->NormaliseRange(control, index);
}

void VekFaderInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    ProcessVekRelease(*this, event);
    for (const auto& row : rows)
        row->ProcessEventOnline(event);
}

bool VekFaderInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOffline(event);
    ProcessNavEvent(event);
    return true;
}

std::vector<ControlRow*> VekFaderInterface::GetConflictingRows(ControlRow* row) const
{
    if (row && (row == RowAt(1) || row == RowAt(2)))
        return {RowAt(1), RowAt(2)};
    return {};
}

std::vector<ControlRow*> VekFaderInterface::GetConflictingLEDs(ControlRow* row) const
{
    return GetConflictingRows(row);
}

void VekFaderInterface::LayoutControls(ControlsRootView& view, int faders, bool buttons)
{
    IViewRow* sliders = RowAt(0);
    for (int i = 0; i < faders; ++i)
        view.AddControl(sliders->GetType(), sliders, i, FADER_X + i * STEP, FADER_Y, FADER_W, FADER_H);
    const int buttonRow = vek.CurrentButtonRow();
    IViewRow* row = buttons && buttonRow >= 0 ? RowAt(buttonRow + 1) : nullptr;
    if (!row)
        return;
    for (int i = 0; i < BUTTONS_SHOWN; ++i)
        view.AddControl(row->GetType(), row, i, BUTTON_X + i * STEP, BUTTON_Y, BUTTON_W, BUTTON_H);
}

void Vek25FaderInterface::BuildLayout(ControlsRootView& view)
{
    AddVekSection(view, VekFaderSection(25));
    LayoutControls(view, 8, false);
}

void Vek49FaderInterface::BuildLayout(ControlsRootView& view)
{
    AddVekSection(view, VekFaderSection(49));
    LayoutControls(view, 9, true);
}

void Vek61FaderInterface::BuildLayout(ControlsRootView& view)
{
    AddVekSection(view, VekFaderSection(61));
    LayoutControls(view, 9, true);
}
