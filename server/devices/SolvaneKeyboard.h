#pragma once
// The Solvane Keyboard: a keyboard controller without a text display, with LED-ring
// encoders, eight lit buttons, six lit transport-area buttons, eight drum pads, sustain
// and expression pedal inputs and a modulation wheel. The template settings, the online
// handshake, the keyboard-state replies, the transport mode and the pad calibration come
// from the keyboard-type base; this model adds its exposure messages and its table.
//
// Control changes arrive on any channel; everything goes out as controllers of channel 1.
//
// Thread contract: server thread only, as every device (SolvaneKeyboardTypeDevice).
#include "server/devices/SolvaneKeyboardTypeDevice.h"

class SolvaneKeyboardControlTable : public KeyboardTypeControlTable {
public:
    explicit SolvaneKeyboardControlTable(SolvaneKeyboardTypeDevice* device) : KeyboardTypeControlTable(device) {}

    // A controller of channel 1; the button LEDs are on (1) or off (0).
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    QuorvelEvent Translate(const MIDI::Event& event) const override;
};

class SolvaneKeyboardQuorvelDevice : public SolvaneKeyboardTypeDevice {
public:
    static constexpr int FIRST_PAD = 22;

    SolvaneKeyboardQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);

    RootView* CreateSetupView() override;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;
    void ExposeControl(int control, bool toTemplate) override;
};
