#pragma once
// The first-generation QJ controllers: the Trovex QJ (encoders, pots, sliders, three
// button rows, drum pads, a touchpad and two pedal inputs) and the Vuno QJ (the same
// rows; its on-screen view has no touchpad). Two LCDs of two rows by 72 characters, the
// left and the right display, eight cells of nine characters each; row-select buttons
// choose on the hardware which row of controls each display shows.
//
// Port 3 carries the control messages on channel 16, port 1 the keyboard and pedals on
// channel 1, port 2 the tempo.
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/TickCadence.h"
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QJDisplay.h"
#include "server/devices/QuorvelDevice.h"

// Channel 16 carries the controls and buttons, channel 1 the pedals and the touchpad.
class TrovexQJControlTable : public MIDIControlTable {
public:
    // Always a controller on channel 16: the code's controller, or the code itself.
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // Every result is absolute (kind 2) and carries the message's time.
    QuorvelEvent Translate(const MIDI::Event& event) const override;
};

class TrovexQJQuorvelDevice : public QuorvelDevice {
public:
    static constexpr int CELLS = 8;
    // Row-select codes: 80 to 84 choose the left display's row, 85 to 87 the right one's.
    static constexpr int FIRST_LEFT_SELECT = 80;
    static constexpr int FIRST_RIGHT_SELECT = 85;
    static constexpr int LAST_RIGHT_SELECT = 87;
    // The idle ticks between two display refreshes; the displays take turns.
    static constexpr int IDLE_TICKS_PER_REFRESH = 4;
    static constexpr const char* CLOSED_TEXT = QJ_CLOSED_TEXT;

    TrovexQJQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);

    RootView* CreateSetupView() override;
    bool HasDeviceSetupView() override { return true; }
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    int GetNumDisplays() const override { return 2; }
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    void ClearDisplay(int display) override;
    int GetNumCells(int display) const override { return CELLS; }
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;
    void Idle(int elapsedMs) override;
    // Follows the row selects; never swallows the event, so the rows see it too.
    bool InputHook(const QuorvelEvent& event) override;
    void SendOnlineMessage(bool on) override;
    bool AnswersOnlineMessage() const override { return true; }
    void SendCloseMessages() override;
    int GetTempoLSBNum() const override { return 95; }
    int GetTempoMSBNum() const override { return 94; }

    // Refreshes one display, the two in turn (the right one first).
    void UpdateDisplays();
    // Sends what changed on one display now instead of at its next turn.
    void SendDisplayNow(int display);
    // Switches the eight row-select LEDs off at once, bypassing the output queue.
    void ClearRowSelects();

    // The row selects last pressed on the hardware (initially 81 and 85).
    int GetLeftRowSelect() const { return leftRowSelect; }
    int GetRightRowSelect() const { return rightRowSelect; }
    // What the displays hold now (display 0 the left one).
    std::string GetDisplayText(int display, int row) const;

private:
    QJDisplay<72, 0> left{*this};
    QJDisplay<72, 1> right{*this};
    int leftRowSelect = 81;
    int rightRowSelect = FIRST_RIGHT_SELECT;
    TickCadence refresh{IDLE_TICKS_PER_REFRESH};
    bool refreshLeft = false;
};

// The knob-only variant: the same hardware rows, no touchpad on screen.
class VunoQJQuorvelDevice : public TrovexQJQuorvelDevice {
public:
    using TrovexQJQuorvelDevice::TrovexQJQuorvelDevice;

    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
};
