#pragma once
// The mapping interface of the phone app: one page of two touch pads and eight buttons,
// each touch pad on a display of its own and the buttons on the first, with the root
// menu driving the learn and view buttons; the fourth display shows the client's
// instance name and the page.
//
// Thread contract: server thread only.
#include "server/interfaces/MappingInterface.h"

#include <memory>
#include <vector>

class iPhoneQuorvelDevice;

class iPhoneInterface : public MappingInterface {
public:
    static constexpr int PAGE_SIZE = 10;

    iPhoneInterface(iPhoneQuorvelDevice& device, Mapping& mapping);
    ~iPhoneInterface() override;

    // The mapping screen first, then the rows, the LEDs and the page state.
    void Activate() override;
    void Refresh() override;
    void Update(int elapsedMs) override;
    void OnDeActivate(bool send) override;
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void NormaliseRange(Control& control, int index) const override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    void OnEnableLearn() override;
    int GetPageSize() const override { return PAGE_SIZE; }
    // The menu row is not an on-screen row. Callers pass indexes below 4.
    int GetNumRows() const override { return int(rows.size()) - 1; }
    IViewRow* GetRow(int index) override;
    void BuildLayout(ControlsRootView& view) override;

private:
    // The page LEDs, and the instance name and "Page n of m" on the fourth display.
    void ShowPageState();

    std::vector<std::unique_ptr<ControlRow>> rows;
    iPhoneQuorvelDevice& phone;
};
