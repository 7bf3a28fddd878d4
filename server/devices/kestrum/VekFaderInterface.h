#pragma once
// The mapping interface of a Kestrum keyboard's fader port: a page of 27 positions in
// three rows, the faders (0 to 8) and two rows of buttons (9 to 17 and 18 to 26) that
// share the nine physical buttons under the faders; the device's button row says which
// of them the buttons drive. The 25-key model has eight of each. Activating it on a
// mixer's map puts the keyboard into Quorvel mode; deactivating it into MIDI/Ableton mode.
// The variants lay out the on-screen mapping page of their model.
//
// Thread contract: server thread only.
#include "server/interfaces/MappingInterface.h"

#include <memory>
#include <vector>

class VekBaseQuorvelDevice;

class VekFaderInterface : public MappingInterface {
public:
    static constexpr int PAGE_SIZE = 27;
    static constexpr int ROWS = 3;

    VekFaderInterface(VekBaseQuorvelDevice& device, Mapping& mapping);
    ~VekFaderInterface() override;

    // The faders and the button row the buttons drive, with its LEDs.
    void Activate() override;
    void Update(int elapsedMs) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    // Learn and view act on the release of their buttons; every event goes to the rows.
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return PAGE_SIZE; }
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void NormaliseRange(Control& control, int index) const override;
    // The two button rows conflict with each other, for their display and their LEDs.
    std::vector<ControlRow*> GetConflictingRows(ControlRow* row) const override;
    std::vector<ControlRow*> GetConflictingLEDs(ControlRow* row) const override;
    int GetNumRows() const override { return ROWS; }
    // Null past the last row.
    IViewRow* GetRow(int index) override;
    void BuildLayout(ControlsRootView& view) override {}

protected:
    // The faders of the page, and when the model has them the buttons of the row they
    // drive now, as the mapping pages of the keyboard place them.
    void LayoutControls(ControlsRootView& view, int faders, bool buttons);

private:
    ControlRow* RowAt(int index) const;

    VekBaseQuorvelDevice& vek;
    std::vector<std::unique_ptr<ControlRow>> rows;
};

class Vek25FaderInterface : public VekFaderInterface {
public:
    using VekFaderInterface::VekFaderInterface;
    // The fader section's pictures, eight faders, no buttons.
    void BuildLayout(ControlsRootView& view) override;
};

class Vek49FaderInterface : public VekFaderInterface {
public:
    using VekFaderInterface::VekFaderInterface;
    // The fader section's pictures, nine faders and the buttons of the current row.
    void BuildLayout(ControlsRootView& view) override;
};

class Vek61FaderInterface : public VekFaderInterface {
public:
    using VekFaderInterface::VekFaderInterface;
    // As the 49-key page, with the 61-key section's picture.
    void BuildLayout(ControlsRootView& view) override;
};
