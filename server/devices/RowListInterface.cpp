/*
 * Passes each call from the framework on to the rows in list order, with the root menu as the last
 * entry. Activation and deactivation run in two passes, first the rows and then their LEDs. Calls
 * about control assignments leave the menu out, and the page LEDs are posted again on every
 * activation and refresh.
 */
#include "server/devices/RowListInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/UIRootMenu.h"

RowListInterface::RowListInterface(Mapping& mapping, QuorvelDevice& device) : MappingInterface(mapping, device) {}

RowListInterface::~RowListInterface() = default;

void RowListInterface::AddMenu(int menuSelect, int menuDisplay)
{
    rows.push_back(std::make_unique<UIRootMenu>(menuSelect, menuDisplay, *this, *mapping, true));
}

ControlRow* RowListInterface::RowAt(int index) const
{
    // The menu counts as a row here: the index equal to GetNumRows() returns it.
    return index >= 0 && index < int(rows.size()) ? rows[std::size_t(index)].get() : nullptr;
}

void RowListInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
    for (const auto& row : rows)
        row->Activate(true);
    for (const auto& row : rows)
        row->LEDActivate();
    ShowPageLEDs();
}

void RowListInterface::ShowPageLEDs()
{
    // On the last of three pages this posts 2 for page up and 0 for page down.
    device.PostOutputEvent({QUORVEL_PAGE_UP, float(GetPage()), QuorvelEvent::ABSOLUTE, 0});
    device.PostOutputEvent(
        {QUORVEL_PAGE_DOWN, GetPage() < GetNumPages() - 1 ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void RowListInterface::Refresh()
{
    for (const auto& row : rows)
        row->Refresh();
    ShowPageLEDs();
    device.ViewWindowRefresh();
}

void RowListInterface::Update(int elapsedMs)
{
    for (const auto& row : rows)
        row->Update(elapsedMs);
}

void RowListInterface::OnDeActivate(bool send)
{
    for (const auto& row : rows)
        row->DeActivate(send);
    for (const auto& row : rows)
        row->LEDDeActivate(send);
}

void RowListInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOnline(event);
}

bool RowListInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOffline(event);
    // Reports true whatever the rows did with the event.
    return true;
}

void RowListInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    // Writing i + 1 on the left, not size() - 1 on the right, keeps an empty list from wrapping
    // around.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        rows[i]->ControlHasChanged(index, fromServer, reshow);
}

void RowListInterface::NormaliseRange(Control& control, int index) const
{
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        rows[i]->NormaliseRange(control, index);
}

void RowListInterface::OnEnableLearn()
{
    // Needs AddRows to have run, since Menu() takes the last row unchecked.
    Menu().UpdateDisplay();
}
