#pragma once
// The fader port of the 49-key and 61-key Kestrum keyboards: nine faders, nine buttons
// under them that drive one of two button rows of the mapping page, transport buttons,
// four parameter-hint buttons and a learn button, all controllers of channel 1. Two
// one-line displays of 81 characters, nine cells of nine each, one over each half.
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/MIDIControlTable.h"
#include "server/devices/kestrum/VekBaseQuorvelDevice.h"
#include "server/devices/kestrum/VekDisplay.h"

// Controllers of channel 1 both ways; the buttons arrive as the codes of the current
// button row, and the second row's LEDs go out on the buttons of the first.
class VekFaderControlTable : public MIDIControlTable {
public:
    explicit VekFaderControlTable(VekBaseQuorvelDevice& device) : device(&device) {}

    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // Every result is absolute and carries the message's time; the mode controllers tell
    // the device and mean nothing themselves.
    QuorvelEvent Translate(const MIDI::Event& event) const override;

private:
    VekBaseQuorvelDevice* device;
};

class Vek49FaderQuorvelDevice : public VekBaseQuorvelDevice {
public:
    static constexpr int CELLS = 9;

    Vek49FaderQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);

    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    int GetNumDisplays() const override { return 2; }
    // Displays 0 and 1; other numbers are ignored.
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    void ClearDisplay(int display) override;
    int GetNumCells(int display) const override { return CELLS; }
    DeviceInterface* CreateDefaultInterface() override;
    // Both displays send what changed, every tick.
    void Idle(int elapsedMs) override;
    int CurrentButtonRow() const override { return buttonRow; }

    // What a display holds now (empty for one the model does not have).
    std::string GetDisplayText(int display, int row) const;

private:
    VekDisplay<81, 0> left{*this};
    VekDisplay<81, 1> right{*this};
};

// The 61-key keyboard's fader port: the same hardware, its own pictures on screen.
class Vek61FaderQuorvelDevice : public Vek49FaderQuorvelDevice {
public:
    using Vek49FaderQuorvelDevice::Vek49FaderQuorvelDevice;

    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    DeviceInterface* CreateDefaultInterface() override;
};
