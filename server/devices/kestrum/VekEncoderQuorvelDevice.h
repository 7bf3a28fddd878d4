#pragma once
// The encoder port of a Kestrum keyboard (25, 49 or 61 keys): eight endless encoders
// with LED rings, a one-line display of 72 characters (eight cells of nine), page and
// learn buttons, and three mode buttons that choose MIDI/Ableton mode, mixer mode or
// plug-in mode, all controllers of channel 2. It is always a focus device: the plug-in
// whose window has focus is mapped here, while the fader port follows the mixer.
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QuorvelDevice.h"
#include "server/devices/kestrum/VekDisplay.h"

class VekEncoderQuorvelDevice;

// Controllers of channel 2 both ways; the encoders send signed steps around 64.
class VekEncoderControlTable : public MIDIControlTable {
public:
    explicit VekEncoderControlTable(VekEncoderQuorvelDevice& device) : device(&device) {}

    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // Every result is absolute, the encoder steps too, and carries the message's time;
    // the mode buttons are told to the device and mean nothing themselves.
    QuorvelEvent Translate(const MIDI::Event& event) const override;

private:
    VekEncoderQuorvelDevice* device;
};

class VekEncoderQuorvelDevice : public QuorvelDevice {
public:
    static constexpr int CELLS = 8;
    static constexpr int CELL_WIDTH = 8;
    static constexpr int DISPLAY = 2;
    // Controller numbers with which the keyboard reports its mode, and with which the
    // mapping interface puts it into that mode.
    static constexpr int MIDI_MODE = 8;
    static constexpr int MIXER_MODE = 9;
    static constexpr int PLUGIN_MODE = 10;
    static constexpr const char* NOW_CONTROLLING = "Now Controlling: ";

    VekEncoderQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);

    // Mixer clients get three encoder pages of every 48 parameters; others the base layout.
    void SetMappingToClientDefault(Mapping& mapping) const override;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override { return nullptr; }
    int GetNumDisplays() const override { return 1; }
    bool UseTouchHighlights() const override { return false; }
    // Display 2 only.
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    void ClearDisplay(int display) override;
    int GetNumCells(int display) const override { return CELLS; }
    int CellWidth(int display, int cell) const override { return CELL_WIDTH; }
    // The ring shows the value itself.
    int EncoderLEDValue(float value) const override;
    void SendBlankDisplayMessage(int display) override { ClearDisplay(display); }
    // In Ableton Live mode (the fader port's) with the encoders in MIDI mode.
    bool IsConnectedToAbleton(bool& connected) const override;
    void OnMappingTypeChange() override { ControlSomethingIfPossible(); }
    // The fader port of the same keyboard.
    bool IsPartnerDevice(const QuorvelDevice* other) const override;
    // Plug-ins in plug-in mode, mixers in mixer mode.
    int CurrentTypeMask() const override { return pluginMode ? 6 : 8; }
    int TypeMask() const override { return 14; }
    DeviceInterface* CreateDefaultInterface() override { return nullptr; }
    BrowserInterface* CreateBrowserInterface() override;
    void Idle(int elapsedMs) override { display.OnIdle(); }
    // Only the eight rings go out through the queue.
    bool OutputHook(const QuorvelEvent& event) override { return event.code > 7; }
    void SendOnlineMessage(bool on) override {}
    void OnGoingOnline() override { OnMappingTypeChange(); }

    // The keyboard's mode buttons: MIDI/Ableton mode (not online), mixer mode or plug-in
    // mode; the device controls a client of that kind and names it.
    void UpdateOnline(bool pluginMode, bool online);
    bool IsPluginMode() const { return pluginMode; }
    bool IsMidiMode() const { return midiMode; }
    std::string GetDisplayText(int row) const { return display.GetText(row); }

private:
    VekDisplay<72, DISPLAY> display{*this};
    bool pluginMode = true;
    bool midiMode = false;
};

class Vek25EncoderQuorvelDevice : public VekEncoderQuorvelDevice {
public:
    using VekEncoderQuorvelDevice::VekEncoderQuorvelDevice;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    DeviceInterface* CreateDefaultInterface() override;
};

class Vek49EncoderQuorvelDevice : public VekEncoderQuorvelDevice {
public:
    using VekEncoderQuorvelDevice::VekEncoderQuorvelDevice;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    DeviceInterface* CreateDefaultInterface() override;
};

class Vek61EncoderQuorvelDevice : public VekEncoderQuorvelDevice {
public:
    using VekEncoderQuorvelDevice::VekEncoderQuorvelDevice;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    DeviceInterface* CreateDefaultInterface() override;
};
