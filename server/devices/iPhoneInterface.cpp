#include "server/devices/iPhoneInterface.h"

#include "server/devices/iPhone.h"
#include "server/interfaces/ButtonRow.h"
#include "server/interfaces/EncoderRow.h"
#include "server/interfaces/UIRootMenu.h"
#include "server/view/ControlsRootView.h"

#include <cstdio>

namespace {

constexpr int NO_SELECT = -1;
constexpr int MENU_ROW = 3;
constexpr int FIRST_BUTTON = 2;
constexpr int BUTTONS = 8;
constexpr int TITLE_DISPLAY = 3;

// On-screen placement, fractions of the window.
constexpr double PAD_X = 0.465;
constexpr double PAD_SIZE = 0.07;
constexpr double PAD_Y[2] = {0.12, 0.211};
constexpr double BUTTON_X = 0.28;
constexpr double BUTTON_SIZE = 0.11;
constexpr double BUTTON_Y[2] = {0.3, 0.42};

std::unique_ptr<ControlRow> Pad(int display, int first, MappingInterface& ui, Mapping& mapping)
{
    auto row = std::make_unique<LEDTouchpadRow>(NO_SELECT, display, ui, mapping);
    row->SetCount(1);
    row->SetFirst(first);
    return row;
}

} // namespace

iPhoneInterface::iPhoneInterface(iPhoneQuorvelDevice& device, Mapping& mapping)
    : MappingInterface(mapping, device), phone(device)
{
    rows.push_back(Pad(1, 0, *this, mapping));
    rows.push_back(Pad(2, 1, *this, mapping));
    auto buttons = std::make_unique<LEDButtonRow>(NO_SELECT, 0, *this, mapping);
    buttons->SetCount(BUTTONS);
    buttons->SetFirst(FIRST_BUTTON);
    buttons->SetLEDBase(FIRST_BUTTON);
    rows.push_back(std::move(buttons));
    rows.push_back(std::make_unique<UIRootMenu>(NO_SELECT, NO_SELECT, *this, mapping, true));
}

iPhoneInterface::~iPhoneInterface() = default;

IViewRow* iPhoneInterface::GetRow(int index)
{
    return rows[std::size_t(index)].get();
}

void iPhoneInterface::Activate()
{
    phone.ShowScreen(iPhoneQuorvelDevice::SCREEN_MAPPING);
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
    for (const auto& row : rows) {
        row->Activate(true);
        row->LEDActivate();
    }
    ShowPageState();
}

void iPhoneInterface::ShowPageState()
{
    const int pages = GetNumPages();
    device.PostOutputEvent({QUORVEL_PAGE_UP, float(page), QuorvelEvent::ABSOLUTE, 0});
    device.PostOutputEvent({QUORVEL_PAGE_DOWN, page < pages - 1 ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
    device.SetDisplayText(GetInstanceName(), TITLE_DISPLAY, 0, -1);
    char text[40];
    std::snprintf(text, sizeof text, "Page %d of %d", page + 1, pages);
    device.SetDisplayText(text, TITLE_DISPLAY, 1, -1);
}

void iPhoneInterface::Refresh()
{
    for (const auto& row : rows)
        row->Refresh();
    ShowPageState();
    device.ViewWindowRefresh();
}

void iPhoneInterface::Update(int elapsedMs)
{
    for (const auto& row : rows)
        row->Update(elapsedMs);
}

void iPhoneInterface::OnDeActivate(bool send)
{
    for (const auto& row : rows)
        row->DeActivate(send);
    for (const auto& row : rows)
        row->LEDDeActivate(send);
}

void iPhoneInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    for (const auto& row : rows)
        row->ControlHasChanged(index, fromServer, reshow);
}

void iPhoneInterface::NormaliseRange(Control& control, int index) const
{
    for (int i = 0; i < MENU_ROW; ++i)
        rows[std::size_t(i)]->NormaliseRange(control, index);
}

void iPhoneInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOnline(event);
}

bool iPhoneInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOffline(event);
    return true;
}

void iPhoneInterface::OnEnableLearn()
{
    rows[MENU_ROW]->UpdateDisplay();
}

void iPhoneInterface::BuildLayout(ControlsRootView& view)
{
    for (int pad = 0; pad < 2; ++pad)
        view.AddControl(CONTROL_PHONE_SLIDER, GetRow(pad), 0, PAD_X, PAD_Y[pad], PAD_SIZE, PAD_SIZE);
    IViewRow* buttons = GetRow(FIRST_BUTTON);
    for (int i = 0; i < BUTTONS / 2; ++i)
        for (int line = 0; line < 2; ++line)
            view.AddControl(CONTROL_PHONE_BUTTON, buttons, i + 4 * line, BUTTON_X + BUTTON_SIZE * i, BUTTON_Y[line],
                            BUTTON_SIZE, BUTTON_SIZE);
}
