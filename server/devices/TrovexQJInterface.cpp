/*
 * Builds the page from constant tables and passes events, changes and updates on to its rows. The
 * constructor turns kRows into two lists, one for each display, and adds the menu row at the end
 * of the right one; kSelectedRows, kBlocks and kSingles refer to rows by their position in that
 * sequence. Activate shows the name and starts the timers, Update runs the rows and then the
 * timers, and when the name's time is up OnNameTimeout activates the rows selected on the device.
 * Until then ControlHasChanged drops its calls.
 */
#include "server/devices/TrovexQJInterface.h"

#include "server/devices/RowPlan.h"
#include "server/devices/TrovexQJ.h"
#include "server/interfaces/PotRow.h"
#include "server/interfaces/UIRootMenu.h"
#include "server/maps/Mapping.h"
#include "server/view/ControlsRootView.h"

#include <array>

namespace {

// The rows of a page, in the order of their indices (the left display's first).
struct PlacedRow {
    bool left;
    RowPlan plan;
};

constexpr int NONE = RowPlan::NONE;
// Inserting or reordering rows shifts the numbers used in kSelectedRows, kBlocks and kSingles;
// left rows must stay first because RowAt counts the whole left list before the right one. The
// last two numbers of a plan are its control count and first index: the drum pads, 8 from 48,
// cover 48 to 55, and all rows together cover 0 to 59.
constexpr std::array<PlacedRow, 10> kRows{{
    {true, {RowKind::Encoders, 81, 0, 8, 0}},
    {true, {RowKind::Buttons, 80, 0, 8, 24}},
    {true, {RowKind::Pots, 83, 0, 8, 8}},
    {true, {RowKind::Buttons, 82, 0, 8, 32}},
    {true, {RowKind::Drumpads, 84, 0, 8, 48}},
    {false, {RowKind::Sliders, 85, 1, 8, 16}},
    {false, {RowKind::Buttons, 86, 1, 8, 40}},
    {false, {RowKind::PedalButton, NONE, NONE, 1, 57}},  // sustain pedal
    {false, {RowKind::Pots, NONE, NONE, 1, 56}},         // expression pedal
    {false, {RowKind::Touchpad, NONE, NONE, 2, 58}},
}};
constexpr int MENU_SELECT = 87;
constexpr int MENU_DISPLAY = 1;

// The row (by index) that each row-select code shows again after the name timeout.
struct SelectedRow {
    int selectCode;
    int row;
};
// Row 10 is the menu, which the constructor adds after the ten rows of kRows.
constexpr std::array<SelectedRow, 8> kSelectedRows{
    {{80, 1}, {81, 0}, {82, 3}, {83, 2}, {84, 4}, {85, 5}, {86, 6}, {MENU_SELECT, 10}}};

// On-screen placement: blocks of eight in a line, or single controls.
constexpr double W = 0.05875;
constexpr double H = 0.1175;
// STEP exceeds W by 0.0005, which keeps neighbouring controls from overlapping.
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
// Both touchpad axes have the same place on screen, as they are two controls of row 9.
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
    for (const PlacedRow& row : kRows)
        (row.left ? leftRows : rightRows).push_back(MakeRow(row.plan, *this, mapping));
    // This must stay the last row added, since MenuRow takes rightRows.back() and GetNumRows
    // leaves out one row at the end.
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
    // The name line stays for a second of ticks, and the left display's turn comes every
    // eighth tick: on a busy machine, where ticks come far apart, after that second.
    qj.SendDisplayNow(0);
    timers.Start();
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
}

void TrovexQJInterface::OnDeActivate(bool send)
{
    timers.Stop();
    ForEachRow([send](ControlRow& row) { row.DeActivate(send); });
}

void TrovexQJInterface::Update(int elapsedMs)
{
    ForEachRow([elapsedMs](ControlRow& row) { row.Update(elapsedMs); });
    timers.Update(elapsedMs, [this] { OnNameTimeout(); });
}

void TrovexQJInterface::OnNameTimeout()
{
    // With the initial selects 81 and 85 this activates rows 0 and 5, the encoders and the
    // sliders; a code that is not in the table activates nothing.
    for (const int selected : {qj.GetLeftRowSelect(), qj.GetRightRowSelect()})
        for (const SelectedRow& entry : kSelectedRows)
            if (entry.selectCode == selected)
                RowAt(entry.row)->Activate(true);
    device.ViewWindowRefresh();
}

bool TrovexQJInterface::ActivateRow(ControlRow* row)
{
    return timers.ActivateRow(row);
}

void TrovexQJInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    if (timers.NameShown())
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
    // The result includes row itself; a row not found on the left is taken to be on the right.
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
    // The bound is inclusive, so index 10 reaches the menu row although GetNumRows returns 10;
    // with five left rows it becomes rightRows[5].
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
            // Right blocks count on from column 8: their first control starts at 0.035 + 8 *
            // 0.05925 = 0.509, past the end of the left blocks at 0.4935.
            const double x = block.left ? LEFT_X + STEP * i : RIGHT_X + STEP * (i + 8);
            view.AddControl(row->GetType(), row, i, x, block.y, W, H);
        }
    }
    for (const Single& single : kSingles)
        if (!single.touchpad || !vuno)
            view.AddControl(single.type, GetRow(single.row), single.index, single.x, single.y, W, H);
}
