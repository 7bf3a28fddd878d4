#include "server/devices/TrovexQJInterface.h"

#include "server/devices/TrovexQJ.h"
#include "server/interfaces/ButtonRow.h"
#include "server/interfaces/DrumpadRow.h"
#include "server/interfaces/EncoderRow.h"
#include "server/interfaces/SliderRow.h"
#include "server/interfaces/UIRootMenu.h"
#include "server/maps/Mapping.h"
#include "server/view/ControlsRootView.h"

#include <array>

namespace {

enum class Kind { Encoders, Buttons, Pots, Drumpads, Sliders, PedalButton, Touchpad };

// The rows of a page, in the order of their indices (the left display's first).
struct RowPlan {
    bool left;
    Kind kind;
    int selectCode;
    int display;
    int count;
    int first;
};

constexpr int NONE = -1;
constexpr std::array<RowPlan, 10> kRows{{
    {true, Kind::Encoders, 81, 0, 8, 0},
    {true, Kind::Buttons, 80, 0, 8, 24},
    {true, Kind::Pots, 83, 0, 8, 8},
    {true, Kind::Buttons, 82, 0, 8, 32},
    {true, Kind::Drumpads, 84, 0, 8, 48},
    {false, Kind::Sliders, 85, 1, 8, 16},
    {false, Kind::Buttons, 86, 1, 8, 40},
    {false, Kind::PedalButton, NONE, NONE, 1, 57},  // sustain pedal
    {false, Kind::Pots, NONE, NONE, 1, 56},         // expression pedal
    {false, Kind::Touchpad, NONE, NONE, 2, 58},
}};
constexpr int MENU_SELECT = 87;
constexpr int MENU_DISPLAY = 1;

std::unique_ptr<PotRow> MakeRow(const RowPlan& plan, MappingInterface& ui, Mapping& mapping)
{
    std::unique_ptr<PotRow> row;
    switch (plan.kind) {
    case Kind::Encoders: row = std::make_unique<EncoderRow>(plan.selectCode, plan.display, ui, mapping); break;
    case Kind::Buttons: row = std::make_unique<ButtonRow>(plan.selectCode, plan.display, ui, mapping); break;
    case Kind::Pots: row = std::make_unique<PotRow>(plan.selectCode, plan.display, ui, mapping); break;
    case Kind::Drumpads: row = std::make_unique<DrumpadRow>(plan.selectCode, plan.display, ui, mapping); break;
    case Kind::Sliders: row = std::make_unique<SliderRow>(plan.selectCode, plan.display, ui, mapping); break;
    case Kind::PedalButton: row = std::make_unique<PedalButtonRow>(plan.selectCode, plan.display, ui, mapping); break;
    case Kind::Touchpad: row = std::make_unique<TouchpadRow>(plan.selectCode, plan.display, ui, mapping); break;
    }
    row->SetCount(plan.count);
    row->SetFirst(plan.first);
    return row;
}

// The row (by index) that each row-select code shows again after the name timeout.
struct SelectedRow {
    int selectCode;
    int row;
};
constexpr std::array<SelectedRow, 8> kSelectedRows{
    {{80, 1}, {81, 0}, {82, 3}, {83, 2}, {84, 4}, {85, 5}, {86, 6}, {MENU_SELECT, 10}}};

// On-screen placement: blocks of eight in a line, or single controls.
constexpr double W = 0.05875;
constexpr double H = 0.1175;
constexpr double STEP = 0.05925;
constexpr double LEFT_X = 0.02;
constexpr double RIGHT_X = 0.035;

struct Block {
    int row;
    bool left;
    double y;
};
constexpr std::array<Block, 7> kBlocks{{
    {1, true, 0.10},
    {0, true, 0.18},
    {3, true, 0.28},
    {2, true, 0.36},
    {4, true, 0.455},
    {5, false, 0.10},
    {6, false, 0.28},
}};

struct Single {
    int row;
    int index;
    eControlType type;
    double x, y;
    bool touchpad;  // left out on the knob-only variant
};
constexpr std::array<Single, 4> kSingles{{
    {7, 0, CONTROL_SUSTAIN_PEDAL, 0.8645, 0.45, false},
    {8, 0, CONTROL_EXPRESSION_PEDAL, 0.746, 0.45, false},
    {9, 0, CONTROL_TOUCHPAD_X, 0.6275, 0.44, true},
    {9, 1, CONTROL_TOUCHPAD_Y, 0.6275, 0.44, true},
}};

} // namespace

TrovexQJInterface::TrovexQJInterface(bool vuno, TrovexQJQuorvelDevice& device, Mapping& mapping)
    : MappingInterface(mapping, device), qj(device), vuno(vuno)
{
    for (const RowPlan& plan : kRows)
        (plan.left ? leftRows : rightRows).push_back(MakeRow(plan, *this, mapping));
    rightRows.push_back(std::make_unique<UIRootMenu>(MENU_SELECT, MENU_DISPLAY, *this, mapping, false));
}

TrovexQJInterface::~TrovexQJInterface() = default;

template <class Action>
void TrovexQJInterface::ForEachRow(Action action) const
{
    for (const auto& row : leftRows)
        action(*row);
    for (const auto& row : rightRows)
        action(*row);
}

void TrovexQJInterface::Activate()
{
    device.SetDisplayText(mapping->GetNameDisplayString(), 0, 0, -1);
    device.SetDisplayText(mapping->GetPresetDisplayString(), 0, 1, -1);
    device.ClearDisplay(1);
    candidate = nullptr;
    nameTimer = NAME_MS;
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
}

void TrovexQJInterface::OnDeActivate(bool send)
{
    candidate = nullptr;
    nameTimer = 0;
    ForEachRow([send](ControlRow& row) { row.DeActivate(send); });
}

void TrovexQJInterface::Update(int elapsedMs)
{
    ForEachRow([elapsedMs](ControlRow& row) { row.Update(elapsedMs); });
    if (nameTimer > 0) {
        nameTimer -= elapsedMs;
        if (nameTimer <= 0)
            OnNameTimeout();
    }
    if (switchTimer > 0) {
        switchTimer -= elapsedMs;
        if (switchTimer < 1 && candidate)
            candidate->Activate(false);
    }
    if (holdTimer > 0)
        holdTimer -= elapsedMs;
}

void TrovexQJInterface::OnNameTimeout()
{
    for (const int selected : {qj.GetLeftRowSelect(), qj.GetRightRowSelect()})
        for (const SelectedRow& entry : kSelectedRows)
            if (entry.selectCode == selected)
                RowAt(entry.row)->Activate(true);
    device.ViewWindowRefresh();
}

bool TrovexQJInterface::ActivateRow(ControlRow* row)
{
    const bool expired = switchTimer <= 0;
    if (holdTimer <= 0 && row != candidate) {
        candidate = row;
        switchTimer = SWITCH_MS;
    } else if (row != candidate) {
        return expired;
    }
    holdTimer = HOLD_MS;
    return expired;
}

void TrovexQJInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    if (nameTimer > 0)
        return;
    ForEachRow([&](ControlRow& row) { row.ControlHasChanged(index, fromServer, reshow); });
}

void TrovexQJInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    ForEachRow([&](ControlRow& row) { row.ProcessEventOnline(event); });
}

bool TrovexQJInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    ForEachRow([&](ControlRow& row) { row.ProcessEventOffline(event); });
    return true;
}

void TrovexQJInterface::NormaliseRange(Control& control, int index) const
{
    ForEachRow([&](ControlRow& row) { row.NormaliseRange(control, index); });
}

void TrovexQJInterface::Refresh()
{
    ForEachRow([](ControlRow& row) { row.Refresh(); });
    device.ViewWindowRefresh();
}

void TrovexQJInterface::OnEnableLearn()
{
    if (MenuRow()->IsActive())
        MenuRow()->UpdateDisplay();
}

std::vector<ControlRow*> TrovexQJInterface::GetConflictingRows(ControlRow* row) const
{
    const bool onLeft = std::any_of(leftRows.begin(), leftRows.end(), [row](const auto& r) { return r.get() == row; });
    std::vector<ControlRow*> rows;
    for (const auto& r : onLeft ? leftRows : rightRows)
        rows.push_back(r.get());
    return rows;
}

int TrovexQJInterface::GetNumRows() const
{
    return int(leftRows.size() + rightRows.size()) - 1;
}

ControlRow* TrovexQJInterface::RowAt(int index) const
{
    const int left = int(leftRows.size());
    if (index < 0 || index > GetNumRows())
        return nullptr;
    return index < left ? leftRows[std::size_t(index)].get() : rightRows[std::size_t(index - left)].get();
}

IViewRow* TrovexQJInterface::GetRow(int index)
{
    return RowAt(index);
}

void TrovexQJInterface::BuildLayout(ControlsRootView& view)
{
    for (const Block& block : kBlocks) {
        IViewRow* row = GetRow(block.row);
        for (int i = 0; i < 8; ++i) {
            const double x = block.left ? LEFT_X + STEP * i : RIGHT_X + STEP * (i + 8);
            view.AddControl(row->GetType(), row, i, x, block.y, W, H);
        }
    }
    for (const Single& single : kSingles)
        if (!single.touchpad || !vuno)
            view.AddControl(single.type, GetRow(single.row), single.index, single.x, single.y, W, H);
}
