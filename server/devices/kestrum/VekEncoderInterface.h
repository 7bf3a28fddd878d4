#pragma once
// The mapping interface of a Kestrum keyboard's encoder port: a page of eight encoders
// with LED rings and the display. Activating it puts the keyboard's encoders into the
// mode of the map's kind (mixer or plug-in); deactivating it into MIDI/Ableton mode. The
// variants lay out the on-screen mapping page of their model.
//
// Thread contract: server thread only.
#include "server/interfaces/MappingInterface.h"

#include <memory>

class LEDEncoderRow;
class VekEncoderQuorvelDevice;

class VekEncoderInterface : public MappingInterface {
public:
    static constexpr int PAGE_SIZE = 8;

    VekEncoderInterface(VekEncoderQuorvelDevice& device, Mapping& mapping);
    ~VekEncoderInterface() override;

    void Activate() override;
    void Update(int elapsedMs) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    // Learn and view act on the release of their buttons; every event goes to the row.
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return PAGE_SIZE; }
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void NormaliseRange(Control& control, int index) const override;
    int GetNumRows() const override { return 1; }
    // The row; null for any other index.
    IViewRow* GetRow(int index) override;
    void BuildLayout(ControlsRootView& view) override {}

protected:
    // The encoders in two lines of four, as every model's mapping page places them.
    void LayoutControls(ControlsRootView& view);

private:
    std::unique_ptr<LEDEncoderRow> row;
};

// Each model's page: the encoder section's pictures and the eight encoders.
class Vek25EncoderInterface : public VekEncoderInterface {
public:
    using VekEncoderInterface::VekEncoderInterface;
    void BuildLayout(ControlsRootView& view) override;
};

class Vek49EncoderInterface : public VekEncoderInterface {
public:
    using VekEncoderInterface::VekEncoderInterface;
    void BuildLayout(ControlsRootView& view) override;
};

class Vek61EncoderInterface : public VekEncoderInterface {
public:
    using VekEncoderInterface::VekEncoderInterface;
    void BuildLayout(ControlsRootView& view) override;
};
