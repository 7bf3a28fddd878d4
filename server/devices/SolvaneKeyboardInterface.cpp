/*
 * Builds the page's rows from a constant table, adds the root menu as the last one, and passes
 * activation, refresh, timing, changes and input on to them in table order. Incoming
 * keyboard-state replies are taken out before the rows see them. The on-screen layout addresses
 * rows by their table index, so table, layout and row constants belong together.
 */
#include "server/devices/SolvaneKeyboardInterface.h"

#include "server/devices/RowPlan.h"
#include "server/devices/SolvaneKeyboard.h"
#include "server/interfaces/PotRow.h"
#include "server/interfaces/UIRootMenu.h"
#include "server/maps/Mapping.h"
#include "server/view/ControlsRootView.h"

#include <array>

namespace {

constexpr int NONE = RowPlan::NONE;
// The order is fixed by TRANSPORT_ROW and by the indexes in BuildLayout. The rows cover positions
// 0-7, 8-15, 16-21, 22-29, 30, 31 and 32 without gap or overlap, which makes the 33 of PAGE_SIZE.
constexpr std::array<RowPlan, 7> kRows{{
    {RowKind::LEDEncoders, NONE, 0, 8, 0},
    {RowKind::LEDButtons, NONE, 0, 8, 8, 8},
    {RowKind::LEDButtons, NONE, 0, 6, 16, 16},  // the transport-area buttons
    {RowKind::Drumpads, NONE, 0, 8, 22},
    {RowKind::PedalButton, NONE, NONE, 1, 30},  // sustain pedal
    {RowKind::Pots, NONE, NONE, 1, 31},         // expression pedal
    {RowKind::Sliders, NONE, NONE, 1, 32},      // modulation wheel
}};
constexpr int MENU_DISPLAY = 1;
constexpr int TRANSPORT_ROW = 2;

// On-screen placement: a step of a thirteenth of the width; the encoders and buttons
// leave a gap after the fourth.
constexpr double S = 0.958 / 13.8;
constexpr double H = 0.11975;
constexpr double X = 0.02;

double GappedX(int i)
{
    // Item 3 sits at three steps, item 4 at five.
    return X + S * (i > 3 ? i + 1 : i);
}

} // namespace

SolvaneKeyboardInterface::SolvaneKeyboardInterface(SolvaneKeyboardQuorvelDevice& device, Mapping& mapping)
    : MappingInterface(mapping, device), keyboard(device)
{
    for (const RowPlan& plan : kRows)
        rows.push_back(MakeRow(plan, *this, mapping));
    // The menu must stay last: GetNumRows and NormaliseRange leave out the final entry, and
    // OnEnableLearn expects the menu there.
    rows.push_back(std::make_unique<UIRootMenu>(NONE, MENU_DISPLAY, *this, mapping, true));
}

SolvaneKeyboardInterface::~SolvaneKeyboardInterface() = default;

ControlRow* SolvaneKeyboardInterface::RowAt(int index) const
{
    // Index 7 still yields the menu row, although GetNumRows reports seven; beyond the list the
    // result is null.
    return index >= 0 && index < int(rows.size()) ? rows[std::size_t(index)].get() : nullptr;
}

IViewRow* SolvaneKeyboardInterface::GetRow(int index)
{
    return RowAt(index);
}

void SolvaneKeyboardInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
    for (const auto& row : rows)
        row->Activate(true);
    // A second pass, so that no row's LEDs are switched before all rows are active.
    for (const auto& row : rows)
        row->LEDActivate();
    UpdatePageLEDs();
}

void SolvaneKeyboardInterface::UpdatePageLEDs()
{
    keyboard.ShowPageLEDs(GetPage(), GetNumPages());
}

void SolvaneKeyboardInterface::Refresh()
{
    for (const auto& row : rows)
        row->Refresh();
    UpdatePageLEDs();
    device.ViewWindowRefresh();
}

void SolvaneKeyboardInterface::Update(int elapsedMs)
{
    for (const auto& row : rows)
        row->Update(elapsedMs);
}

void SolvaneKeyboardInterface::OnDeActivate(bool send)
{
    for (const auto& row : rows)
        row->DeActivate(send);
    for (const auto& row : rows)
        row->LEDDeActivate(send);
}

void SolvaneKeyboardInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    for (const auto& row : rows)
        row->ControlHasChanged(index, fromServer, reshow);
}

void SolvaneKeyboardInterface::NormaliseRange(Control& control, int index) const
{
    // Stops before the menu row, which has no page control to normalise. Adding to i rather than
    // subtracting from size() avoids unsigned wrap-around on an empty list.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        rows[i]->NormaliseRange(control, index);
}

bool SolvaneKeyboardInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOffline(event);
    return true;
}

void SolvaneKeyboardInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    // A consumed reply must not go on to the rows, as its code is a keyboard setting and not a
    // control.
    if (SolvaneKeyboardTypeDevice::ApplyKeyboardState(*mapping, event))
        return;
    for (const auto& row : rows)
        row->ProcessEventOnline(event);
}

bool SolvaneKeyboardInterface::IsTransportControl(const IViewRow* row, int index, _Transport& transport) const
{
    // The index counts within the row, 0 to 5. Comparing row pointers keeps other rows with the
    // same index from being taken for transports.
    return row == RowAt(TRANSPORT_ROW) && keyboard.IsTransportControl(index, transport);
}

void SolvaneKeyboardInterface::OnEnableLearn()
{
    rows.back()->UpdateDisplay();
}

void SolvaneKeyboardInterface::BuildLayout(ControlsRootView& view)
{
    const auto add = [&](int rowIndex, int type, int i, double x, double y) {
        IViewRow* row = GetRow(rowIndex);
        // A negative type means the row's own. The pedals and the wheel name theirs, because their
        // row classes are generic.
        view.AddControl(type < 0 ? row->GetType() : eControlType(type), row, i, x, y, S, H);
    };
    constexpr int ROW_TYPE = -1;
    for (int i = 0; i < 8; ++i)
        add(0, ROW_TYPE, i, GappedX(i), 0.17);
    for (int i = 0; i < 8; ++i)
        add(1, ROW_TYPE, i, GappedX(i), 0.30);
    for (int i = 0; i < 6; ++i)
        add(TRANSPORT_ROW, ROW_TYPE, i, X + S * (i + 3), 0.42);
    for (int i = 0; i < 8; ++i)
        add(3, ROW_TYPE, i, i < 4 ? S * (i + 10) : S * (i + 6), i < 4 ? 0.17 : 0.30);
    add(4, CONTROL_SUSTAIN_PEDAL, 0, X + 12 * S, 0.42);
    add(5, CONTROL_EXPRESSION_PEDAL, 0, X + 10 * S, 0.42);
    add(6, CONTROL_MOD_WHEEL, 0, X, 0.39);
}
