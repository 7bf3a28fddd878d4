#include "server/devices/QJCompactInterface.h"

#include "server/devices/QJCompact.h"
#include "server/devices/RowPlan.h"
#include "server/interfaces/PotRow.h"
#include "server/interfaces/UIRootMenu.h"
#include "server/maps/Mapping.h"
#include "server/view/ControlsRootView.h"

#include <algorithm>
#include <array>

namespace {

constexpr int LEDS = QJCompactQuorvelDevice::FIRST_BUTTON_LED;
constexpr std::array<RowPlan, 7> kRows{{
    {RowKind::Encoders, 81, 0, 8, 0},
    {RowKind::Encoders, 83, 0, 8, 8},
    {RowKind::Encoders, 85, 0, 8, 16},
    {RowKind::Encoders, 106, 0, 8, 24},
    {RowKind::LEDButtons, 80, 0, 8, 32, LEDS},
    {RowKind::LEDButtons, 82, 0, 8, 40, LEDS},
    {RowKind::LEDButtons, 86, 0, 8, 48, LEDS},
}};
constexpr int MENU_SELECT = 87;
constexpr int MENU_DISPLAY = 1;
constexpr int MENU_ROW = 7;
constexpr int FIRST_LED_ROW = 4;

// The row (by index) that each bank select shows again after the name timeout, and the
// row whose LEDs each button bank select lights.
struct SelectedRow {
    int selectCode;
    int row;
};
constexpr std::array<SelectedRow, 8> kBankRows{
    {{80, 4}, {81, 0}, {82, 5}, {83, 1}, {85, 2}, {86, 6}, {MENU_SELECT, MENU_ROW}, {106, 3}}};
constexpr std::array<SelectedRow, 4> kButtonBankRows{{{80, 4}, {82, 5}, {86, 6}, {MENU_SELECT, MENU_ROW}}};

template <std::size_t N>
int RowOf(const std::array<SelectedRow, N>& table, int select)
{
    for (const SelectedRow& entry : table)
        if (entry.selectCode == select)
            return entry.row;
    return -1;
}

// On-screen placement: encoder banks on the left, button banks on the right.
constexpr double W = 0.05875;
constexpr double H = 0.1175;
constexpr double STEP = 0.05925;
constexpr double LEFT_X = 0.02;
constexpr double RIGHT_X = 0.035;
constexpr std::array<double, 4> kEncoderY{0.11, 0.22, 0.33, 0.44};
constexpr std::array<double, 3> kButtonY{0.11, 0.22, 0.33};

} // namespace

QJCompactInterface::QJCompactInterface(QJCompactQuorvelDevice& device, Mapping& mapping)
    : MappingInterface(mapping, device), compact(device)
{
    for (const RowPlan& plan : kRows)
        rows.push_back(MakeRow(plan, *this, mapping));
    rows.push_back(std::make_unique<UIRootMenu>(MENU_SELECT, MENU_DISPLAY, *this, mapping, true));
}

QJCompactInterface::~QJCompactInterface() = default;

ControlRow* QJCompactInterface::RowAt(int index) const
{
    return index >= 0 && index < int(rows.size()) ? rows[std::size_t(index)].get() : nullptr;
}

IViewRow* QJCompactInterface::GetRow(int index)
{
    return RowAt(index);
}

void QJCompactInterface::Activate()
{
    device.SetDisplayText(mapping->GetNameDisplayString(), 0, 0, -1);
    device.SetDisplayText(mapping->GetPresetDisplayString(), 0, 1, -1);
    timers.Start();
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
}

void QJCompactInterface::Update(int elapsedMs)
{
    for (const auto& row : rows)
        row->Update(elapsedMs);
    timers.Update(elapsedMs, [this] { OnNameTimeout(); });
}

void QJCompactInterface::OnNameTimeout()
{
    if (ControlRow* row = RowAt(RowOf(kBankRows, compact.GetBankSelect())))
        row->Activate(true);
    if (ControlRow* row = RowAt(RowOf(kButtonBankRows, compact.GetButtonBankSelect())))
        row->LEDActivate();
    device.ViewWindowRefresh();
}

void QJCompactInterface::OnDeActivate(bool send)
{
    timers.Stop();
    for (const auto& row : rows)
        row->DeActivate(send);
    for (const auto& row : rows)
        row->LEDDeActivate(send);
}

void QJCompactInterface::Refresh()
{
    for (const auto& row : rows)
        row->Refresh();
    device.ViewWindowRefresh();
}

void QJCompactInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    if (timers.NameShown())
        return;
    for (int i = 0; i < MENU_ROW; ++i)
        RowAt(i)->ControlHasChanged(index, fromServer, reshow);
}

void QJCompactInterface::NormaliseRange(Control& control, int index) const
{
    for (int i = 0; i < MENU_ROW; ++i)
        RowAt(i)->NormaliseRange(control, index);
}

void QJCompactInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOnline(event);
}

bool QJCompactInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOffline(event);
    return true;
}

std::vector<ControlRow*> QJCompactInterface::GetConflictingRows(ControlRow*) const
{
    std::vector<ControlRow*> all;
    for (const auto& row : rows)
        all.push_back(row.get());
    return all;
}

std::vector<ControlRow*> QJCompactInterface::GetConflictingLEDs(ControlRow* row) const
{
    std::vector<ControlRow*> others;
    bool shares = false;
    for (int i = FIRST_LED_ROW; i <= MENU_ROW; ++i) {
        if (RowAt(i) == row)
            shares = true;
        else
            others.push_back(RowAt(i));
    }
    return shares ? others : std::vector<ControlRow*>{};
}

void QJCompactInterface::OnEnableLearn()
{
    RowAt(MENU_ROW)->UpdateDisplay();
}

void QJCompactInterface::BuildLayout(ControlsRootView& view)
{
    for (std::size_t bank = 0; bank < kEncoderY.size(); ++bank) {
        IViewRow* row = GetRow(int(bank));
        for (int i = 0; i < 8; ++i)
            view.AddControl(row->GetType(), row, i, LEFT_X + STEP * i, kEncoderY[bank], W, H);
    }
    for (std::size_t bank = 0; bank < kButtonY.size(); ++bank) {
        IViewRow* row = GetRow(FIRST_LED_ROW + int(bank));
        for (int i = 0; i < 8; ++i)
            view.AddControl(row->GetType(), row, i, RIGHT_X + STEP * (i + 8), kButtonY[bank], W, H);
    }
}
