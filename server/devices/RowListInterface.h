#pragma once
// A mapping interface whose page is a plain list of control rows followed by the root
// menu: every row takes every event, the rows light their own LEDs, and the two page
// LEDs show where the pages go. The models without a display of their own (or with one
// display that the rows share) derive their interfaces from it and add their rows,
// the menu last, and their on-screen layout.
//
// Thread contract: server thread only.
#include "server/devices/RowPlan.h"
#include "server/interfaces/PotRow.h"
#include "server/interfaces/MappingInterface.h"

#include <array>
#include <memory>
#include <vector>

class RowListInterface : public MappingInterface {
public:
    RowListInterface(Mapping& mapping, QuorvelDevice& device);
    ~RowListInterface() override;

    // The view window shows the page; every row activates, then lights its LEDs; then
    // the page LEDs.
    void Activate() override;
    void Refresh() override;
    void Update(int elapsedMs) override;
    void OnDeActivate(bool send) override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    // Both go to the control rows only, not to the menu.
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void NormaliseRange(Control& control, int index) const override;
    void OnEnableLearn() override;
    // The menu row is not an on-screen row.
    int GetNumRows() const override { return int(rows.size()) - 1; }
    // Null for an index that is no row.
    IViewRow* GetRow(int index) override { return RowAt(index); }

    // Previous-page LED with the page number (lit after the first page), next-page LED
    // lit while a later page exists.
    void ShowPageLEDs();

protected:
    // The model's rows, then the root menu (row select, display, LEDs driven).
    template <std::size_t N>
    void AddRows(const std::array<RowPlan, N>& plans, int menuSelect, int menuDisplay);
    ControlRow* RowAt(int index) const;
    ControlRow& Menu() const { return *rows.back(); }

    std::vector<std::unique_ptr<ControlRow>> rows;

private:
    void AddMenu(int menuSelect, int menuDisplay);
};

template <std::size_t N>
void RowListInterface::AddRows(const std::array<RowPlan, N>& plans, int menuSelect, int menuDisplay)
{
    for (const RowPlan& plan : plans)
        rows.push_back(MakeRow(plan, *this, *mapping));
    AddMenu(menuSelect, menuDisplay);
}
