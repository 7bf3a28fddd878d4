#pragma once
// The paged mapping interface of the first-generation QJ controllers: a page of 60
// controls in rows on the two displays. The left display shows the encoders, pots, drum
// pads or one of two button rows; the right display the sliders, the third button row
// or the menu; the pedals and the touchpad have no display. The row-select buttons give
// a row its display; a row whose control moves asks for it and gets it once no other
// row has taken it within the last 200 ms. For one second after the interface becomes
// current the displays show the client's name and preset; then the rows the hardware
// has selected come back.
//
// Thread contract: server thread only.
#include "server/devices/QJRowTimers.h"
#include "server/interfaces/MappingInterface.h"

#include <memory>
#include <vector>

class ControlRow;
class TrovexQJQuorvelDevice;

class TrovexQJInterface : public MappingInterface {
public:
    static constexpr int PAGE_SIZE = 60;
    // How long the name and preset stay, how long a moving row waits for the display, and
    // how long a row that took it holds it against others.
    static constexpr int NAME_MS = QJRowTimers::NAME_MS;
    static constexpr int SWITCH_MS = QJRowTimers::SWITCH_MS;
    static constexpr int HOLD_MS = QJRowTimers::HOLD_MS;

    // vuno: the knob-only variant, whose on-screen view has no touchpad.
    TrovexQJInterface(bool vuno, TrovexQJQuorvelDevice& device, Mapping& mapping);
    ~TrovexQJInterface() override;

    // Name and preset on the left display, the right one cleared, the name timer started.
    void Activate() override;
    void Update(int elapsedMs) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    // Every row remembers where its controls stand; always lets the event through.
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return PAGE_SIZE; }
    // Ignored while the name and preset are shown.
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    bool ActivateRow(ControlRow* row) override;
    void NormaliseRange(Control& control, int index) const override;
    // The rows of the same display.
    std::vector<ControlRow*> GetConflictingRows(ControlRow* row) const override;
    // The menu row shows the new learn state when it is shown.
    void OnEnableLearn() override;
    // The menu row is not an on-screen row.
    int GetNumRows() const override;
    IViewRow* GetRow(int index) override;
    void BuildLayout(ControlsRootView& view) override;

    // Shows again the rows that the hardware's row selects name.
    void OnNameTimeout();

private:
    template <class Action>
    void ForEachRow(Action action) const;
    ControlRow* MenuRow() const { return rightRows.back().get(); }
    // Row index as GetRow counts them, the menu row last; null past it.
    ControlRow* RowAt(int index) const;

    std::vector<std::unique_ptr<ControlRow>> leftRows;
    std::vector<std::unique_ptr<ControlRow>> rightRows;
    QJRowTimers timers;
    TrovexQJQuorvelDevice& qj;
    bool vuno;
};
