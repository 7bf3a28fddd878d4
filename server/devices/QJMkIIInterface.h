#pragma once
// The paged mapping interface of the QJ MkII and the Vuno MkII: one row list on the one
// logical display. The row-select buttons give the encoders, pots, drum pads, sliders or
// one of four button rows the display; the pedals, the touchpad (or crossfader) and the
// wheel have none. The encoders' rings and the button rows' LEDs follow their
// parameters, the page LEDs show where the page is, and the keyboard's replies about
// its settings reach the map. For a second after the interface becomes current the
// display shows the client's name and preset; then the row the hardware has selected
// comes back.
//
// Thread contract: server thread only.
#include "server/devices/QJRowTimers.h"
#include "server/interfaces/MappingInterface.h"

#include <memory>
#include <vector>

class QJMkIIQuorvelDevice;

class QJMkIIInterface : public MappingInterface {
public:
    static constexpr int PAGE_SIZE = 69;
    static constexpr int VUNO_PAGE_SIZE = 68;
    static constexpr int VIEW_WIDTH = 740;
    static constexpr int VIEW_HEIGHT = 430;

    // vuno: the crossfader variant (no touchpad, no wheel).
    QJMkIIInterface(bool vuno, QJMkIIQuorvelDevice& device, Mapping& mapping);
    ~QJMkIIInterface() override;

    // The view first, then name and preset, every row's LEDs and the page LEDs.
    void Activate() override;
    void Update(int elapsedMs) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    // Keyboard-state replies go to the map, everything else to the rows.
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return vuno ? VUNO_PAGE_SIZE : PAGE_SIZE; }
    // Ignored while the name and preset are shown.
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    bool ActivateRow(ControlRow* row) override;
    void NormaliseRange(Control& control, int index) const override;
    // The rows with a row-select button exclude each other.
    std::vector<ControlRow*> GetConflictingRows(ControlRow* row) const override;
    // The last button row's buttons while the hardware is in transport mode.
    bool IsTransportControl(const IViewRow* row, int index, _Transport& transport) const override;
    void OnEnableLearn() override;
    // The menu row is not an on-screen row.
    int GetNumRows() const override { return int(rows.size()) - 1; }
    IViewRow* GetRow(int index) override;
    void BuildLayout(ControlsRootView& view) override;
    virtual void ControlsViewSize(int& width, int& height) const;

    // Page-up lights while a page lies before, page-down while one lies after.
    void UpdatePageLEDs();
    // Shows again the row that the hardware's row select names.
    void OnNameTimeout();
    void BuildNormal(ControlsRootView& view);
    void BuildVuno(ControlsRootView& view);

private:
    ControlRow* MenuRow() const { return rows.back().get(); }
    ControlRow* RowAt(int index) const;

    std::vector<std::unique_ptr<ControlRow>> rows;
    QJRowTimers timers;
    QJMkIIQuorvelDevice& qj;
    bool vuno;
};
