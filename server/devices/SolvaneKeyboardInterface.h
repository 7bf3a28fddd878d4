#pragma once
// The paged mapping interface of the Solvane Keyboard: a page of 33 controls (encoders,
// buttons, transport-area buttons, drum pads, the two pedals and the wheel). There is no
// display: the rows show themselves through their LEDs and the on-screen view; the page
// LEDs show where the page is, and the keyboard's replies about its settings reach the
// map.
//
// Thread contract: server thread only.
#include "server/interfaces/MappingInterface.h"

#include <memory>
#include <vector>

class SolvaneKeyboardQuorvelDevice;

class SolvaneKeyboardInterface : public MappingInterface {
public:
    static constexpr int PAGE_SIZE = 33;

    SolvaneKeyboardInterface(SolvaneKeyboardQuorvelDevice& device, Mapping& mapping);
    ~SolvaneKeyboardInterface() override;

    // The view, every row and its LEDs, the page LEDs.
    void Activate() override;
    void Update(int elapsedMs) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    // Keyboard-state replies go to the map, everything else to the rows.
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return PAGE_SIZE; }
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void NormaliseRange(Control& control, int index) const override;
    // The transport-area buttons while the hardware is in transport mode.
    bool IsTransportControl(const IViewRow* row, int index, _Transport& transport) const override;
    void OnEnableLearn() override;
    // The menu row is not an on-screen row.
    int GetNumRows() const override { return int(rows.size()) - 1; }
    IViewRow* GetRow(int index) override;
    void BuildLayout(ControlsRootView& view) override;

    // Page-up carries the page number, page-down lights while a page lies after it.
    void UpdatePageLEDs();

private:
    ControlRow* RowAt(int index) const;

    std::vector<std::unique_ptr<ControlRow>> rows;
    SolvaneKeyboardQuorvelDevice& keyboard;
};
