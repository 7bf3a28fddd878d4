#include "server/devices/QJMkIIInterface.h"

#include "server/devices/QJMkII.h"
#include "server/devices/RowPlan.h"
#include "server/interfaces/PotRow.h"
#include "server/interfaces/UIRootMenu.h"
#include "server/maps/Mapping.h"
#include "server/view/ControlsRootView.h"

#include <algorithm>
#include <array>

namespace {

constexpr int NONE = RowPlan::NONE;
// The rows with a row-select button share the display; the others have none. Each LED
// button row lights its buttons with their own control indices.
constexpr std::array<RowPlan, 10> kRows{{
    {RowKind::LEDEncoders, 81, 0, 8, 0},
    {RowKind::LEDButtons, 80, 0, 8, 24},
    {RowKind::Pots, 83, 0, 8, 8},
    {RowKind::LEDButtons, 82, 0, 8, 32},
    {RowKind::Drumpads, 84, 0, 8, 56},
    {RowKind::Sliders, 85, 0, 8, 16},
    {RowKind::LEDButtons, 86, 0, 8, 40},
    {RowKind::LEDButtons, 87, 0, 8, 48},
    {RowKind::PedalButton, NONE, NONE, 1, 65},  // sustain pedal
    {RowKind::Pots, NONE, NONE, 1, 64},         // expression pedal
}};
constexpr RowPlan kTouchpad{RowKind::Touchpad, NONE, NONE, 2, 66};
constexpr RowPlan kCrossfader{RowKind::Sliders, NONE, NONE, 1, 66};
constexpr RowPlan kWheel{RowKind::Sliders, NONE, NONE, 1, 68};
constexpr int SELECT_ROWS = 8;
constexpr int TRANSPORT_ROW = 7;
constexpr int FIRST_ROW_SELECT = 80;

// The row (by index) that each row-select code 80 to 87 shows again after the name timeout.
constexpr std::array<int, 8> kSelectedRows{1, 0, 3, 2, 4, 5, 6, 7};

// On-screen placement: blocks of eight in a line, or single controls.
constexpr double W = 0.05875;
constexpr double H = 0.1175;
constexpr double STEP = 0.05925;
constexpr double LEFT_X = 0.02;
constexpr double RIGHT_X = 0.035;
constexpr int ROW_TYPE = -1;

struct Block {
    int row;
    bool left;
    int type;  // ROW_TYPE: the row's own
    double y;
};
constexpr std::array<Block, 8> kNormalBlocks{{
    {1, true, CONTROL_GRID_PAD, 0.16},
    {0, true, ROW_TYPE, 0.195},
    {3, true, CONTROL_GRID_PAD, 0.295},
    {2, true, ROW_TYPE, 0.34},
    {4, true, ROW_TYPE, 0.445},
    {5, false, ROW_TYPE, 0.16},
    {6, false, CONTROL_GRID_PAD, 0.34},
    {7, false, CONTROL_GRID_PAD, 0.38},
}};
constexpr std::array<Block, 8> kVunoBlocks{{
    {1, true, ROW_TYPE, 0.395},
    {0, true, ROW_TYPE, 0.10},
    {3, true, ROW_TYPE, 0.47},
    {2, true, ROW_TYPE, 0.193},
    {4, true, ROW_TYPE, 0.29},
    {5, false, ROW_TYPE, 0.10},
    {6, false, ROW_TYPE, 0.395},
    {7, false, ROW_TYPE, 0.47},
}};

struct Single {
    int row;
    int index;
    eControlType type;
    double x, y;
};
constexpr std::array<Single, 5> kNormalSingles{{
    {8, 0, CONTROL_SUSTAIN_PEDAL, 0.894125, 0.44},
    {9, 0, CONTROL_EXPRESSION_PEDAL, 0.78155, 0.44},
    {10, 0, CONTROL_TOUCHPAD_X, 0.6126875, 0.43},
    {10, 1, CONTROL_TOUCHPAD_Y, 0.6126875, 0.43},
    {11, 0, CONTROL_MOD_WHEEL, 0.6956375, 0.415},
}};
constexpr std::array<Single, 3> kVunoSingles{{
    {8, 0, CONTROL_SUSTAIN_PEDAL, 0.8645, 0.29},
    {9, 0, CONTROL_EXPRESSION_PEDAL, 0.746, 0.29},
    {10, 0, CONTROL_CROSSFADER, 0.56825, 0.29},
}};

template <std::size_t B, std::size_t S>
void Build(QJMkIIInterface& ui, ControlsRootView& view, const std::array<Block, B>& blocks,
           const std::array<Single, S>& singles)
{
    for (const Block& block : blocks) {
        IViewRow* row = ui.GetRow(block.row);
        const eControlType type = block.type == ROW_TYPE ? row->GetType() : eControlType(block.type);
        for (int i = 0; i < 8; ++i) {
            const double x = block.left ? LEFT_X + STEP * i : RIGHT_X + STEP * (i + 8);
            view.AddControl(type, row, i, x, block.y, W, H);
        }
    }
    for (const Single& single : singles)
        view.AddControl(single.type, ui.GetRow(single.row), single.index, single.x, single.y, W, H);
}

} // namespace

QJMkIIInterface::QJMkIIInterface(bool vuno, QJMkIIQuorvelDevice& device, Mapping& mapping)
    : MappingInterface(mapping, device), qj(device), vuno(vuno)
{
    for (const RowPlan& plan : kRows)
        rows.push_back(MakeRow(plan, *this, mapping));
    if (vuno) {
        rows.push_back(MakeRow(kCrossfader, *this, mapping));
    } else {
        rows.push_back(MakeRow(kTouchpad, *this, mapping));
        rows.push_back(MakeRow(kWheel, *this, mapping));
    }
    rows.push_back(std::make_unique<UIRootMenu>(NONE, NONE, *this, mapping, true));
}

QJMkIIInterface::~QJMkIIInterface() = default;

ControlRow* QJMkIIInterface::RowAt(int index) const
{
    return index >= 0 && index < int(rows.size()) ? rows[std::size_t(index)].get() : nullptr;
}

IViewRow* QJMkIIInterface::GetRow(int index)
{
    return RowAt(index);
}

void QJMkIIInterface::ControlsViewSize(int& width, int& height) const
{
    width = VIEW_WIDTH;
    height = VIEW_HEIGHT;
}

// Activation ---------------------------------------------------------------------------

void QJMkIIInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
    device.SetDisplayText(mapping->GetNameDisplayString(), 0, 0, -1);
    device.SetDisplayText(mapping->GetPresetDisplayString(), 0, 1, -1);
    device.ClearDisplay(1);
    timers.Start();
    for (const auto& row : rows)
        row->LEDActivate();
    UpdatePageLEDs();
}

void QJMkIIInterface::UpdatePageLEDs()
{
    qj.ShowPageLEDs(GetPage(), GetNumPages());
}

void QJMkIIInterface::OnDeActivate(bool send)
{
    timers.Stop();
    for (const auto& row : rows)
        row->DeActivate(send);
    for (const auto& row : rows)
        row->LEDDeActivate(send);
}

void QJMkIIInterface::Update(int elapsedMs)
{
    for (const auto& row : rows)
        row->Update(elapsedMs);
    timers.Update(elapsedMs, [this] { OnNameTimeout(); });
}

void QJMkIIInterface::OnNameTimeout()
{
    const int select = qj.GetRowSelect() - FIRST_ROW_SELECT;
    if (select >= 0 && select < int(kSelectedRows.size()))
        RowAt(kSelectedRows[std::size_t(select)])->Activate(true);
    device.ViewWindowRefresh();
}

bool QJMkIIInterface::ActivateRow(ControlRow* row)
{
    return timers.ActivateRow(row);
}

void QJMkIIInterface::Refresh()
{
    for (const auto& row : rows)
        row->Refresh();
    UpdatePageLEDs();
    device.ViewWindowRefresh();
}

// Events -------------------------------------------------------------------------------

void QJMkIIInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    if (timers.NameShown())
        return;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        rows[i]->ControlHasChanged(index, fromServer, reshow);
}

void QJMkIIInterface::NormaliseRange(Control& control, int index) const
{
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        rows[i]->NormaliseRange(control, index);
}

bool QJMkIIInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOffline(event);
    return true;
}

void QJMkIIInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    if (SolvaneKeyboardTypeDevice::ApplyKeyboardState(*mapping, event))
        return;
    for (const auto& row : rows)
        row->ProcessEventOnline(event);
}

std::vector<ControlRow*> QJMkIIInterface::GetConflictingRows(ControlRow* row) const
{
    std::vector<ControlRow*> selectRows;
    for (int i = 0; i < SELECT_ROWS; ++i)
        selectRows.push_back(RowAt(i));
    if (std::find(selectRows.begin(), selectRows.end(), row) == selectRows.end())
        return {};
    return selectRows;
}

bool QJMkIIInterface::IsTransportControl(const IViewRow* row, int index, _Transport& transport) const
{
    return row == RowAt(TRANSPORT_ROW) && qj.IsTransportControl(index, transport);
}

void QJMkIIInterface::OnEnableLearn()
{
    MenuRow()->UpdateDisplay();
}

// On-screen layout ---------------------------------------------------------------------

void QJMkIIInterface::BuildLayout(ControlsRootView& view)
{
    if (vuno)
        BuildVuno(view);
    else
        BuildNormal(view);
}

void QJMkIIInterface::BuildNormal(ControlsRootView& view)
{
    Build(*this, view, kNormalBlocks, kNormalSingles);
}

void QJMkIIInterface::BuildVuno(ControlsRootView& view)
{
    Build(*this, view, kVunoBlocks, kVunoSingles);
}
