#pragma once
// The grid controller: an 8 x 8 grid of lit pads, a column of eight lit buttons at the
// right of the grid and eight lit function buttons. No display: every page shows
// through LED colours. Everything travels on channel 1: the pads and the right-hand
// column as notes, the function buttons and the hardware's mode report as controllers.
//
// The hardware has a mode of its own; it reports with controller 16 which mode it is
// in (0: this system's pages). Holding User and pressing View switches between them.
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QuorvelDevice.h"

class MorvaQuorvelDevice;

class MorvaControlTable : public MIDIControlTable {
public:
    // The hardware's mode report (controller 16); input only.
    static constexpr std::int32_t MODE_REPORT = 73;
    static constexpr int FIRST_RIGHT_BUTTON = 64;
    static constexpr int GRID = 64;

    explicit MorvaControlTable(MorvaQuorvelDevice& device) : device(device) {}

    // Notes and controllers of channel 1; the function buttons report inverted values.
    // User held with View switches the hardware's mode and eats that View and the next
    // User event. Every result is absolute, its value the data byte / 127.
    QuorvelEvent Translate(const MIDI::Event& event) const override;
    // Pads and the column as notes (velocity: the LED colour), function LEDs as
    // controllers (52 lit, 4 dark); the closing event clears the hardware.
    MIDI::Event Translate(const QuorvelEvent& event) const override;

    // The code of an incoming message.
    static int RawToSerial(std::uint32_t status, int data1);
    // The note or controller number of an outgoing code, and its status.
    static int SerialToRaw(std::int32_t code, std::uint32_t& status);

private:
    mutable bool userHeld = false;
    mutable bool suppressNextUser = false;
    // The last mode other than 0 the hardware reported.
    mutable int userByte = 1;
    MorvaQuorvelDevice& device;
};

class MorvaQuorvelDevice : public QuorvelDevice {
public:
    MorvaQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);

    // 55 lit, 7 unlit, 4 for keystrokes, 5 for an unbound control.
    int ButtonLEDValue(float value) const override;
    // Drops the dial event and, while offline, everything.
    bool OutputHook(const QuorvelEvent& event) override;
    // Follows the mode report; while offline every input is swallowed.
    bool InputHook(const QuorvelEvent& event) override;
    void WillShutdown() override;
    // Every parameter on its own position, page after page.
    void SetMappingToClientDefault(Mapping& mapping) const override;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;

    // Puts the hardware into its own mode v (0: back to this system's pages).
    void SendUserByte(int v);

private:
    // A controller of channel 1, straight to the output.
    void WriteNow(int controller, int value);
};
