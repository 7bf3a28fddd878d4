#pragma once
// The paged mapping interface of the QJ Compact: a page of 56 controls in four encoder
// banks and three button banks, all on the one display. The bank the hardware selects
// shows its names and values; the button banks light the eight shared LEDs in turn. For
// a second after the interface becomes current the display shows the client's name and
// preset; then the selected bank comes back.
//
// Thread contract: server thread only.
#include "server/devices/QJRowTimers.h"
#include "server/interfaces/MappingInterface.h"

#include <memory>
#include <vector>

class QJCompactQuorvelDevice;

class QJCompactInterface : public MappingInterface {
public:
    static constexpr int PAGE_SIZE = 56;

    QJCompactInterface(QJCompactQuorvelDevice& device, Mapping& mapping);
    ~QJCompactInterface() override;

    // Name and preset, the name timer started, the view shown.
    void Activate() override;
    void Update(int elapsedMs) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return PAGE_SIZE; }
    // Ignored while the name and preset are shown.
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void NormaliseRange(Control& control, int index) const override;
    // Every row: they share the one display.
    std::vector<ControlRow*> GetConflictingRows(ControlRow* row) const override;
    // The button banks and the menu share the eight LEDs.
    std::vector<ControlRow*> GetConflictingLEDs(ControlRow* row) const override;
    void OnEnableLearn() override;
    // The menu row is not an on-screen row.
    int GetNumRows() const override { return int(rows.size()) - 1; }
    IViewRow* GetRow(int index) override;
    void BuildLayout(ControlsRootView& view) override;

    // Shows again the bank the hardware selected and lights the LEDs of its button bank.
    void OnNameTimeout();

private:
    ControlRow* RowAt(int index) const;

    std::vector<std::unique_ptr<ControlRow>> rows;
    QJRowTimers timers;
    QJCompactQuorvelDevice& compact;
};
