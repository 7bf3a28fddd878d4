#pragma once
// The QJ Compact: one LCD of two rows by 72 characters (eight cells), endless encoders in
// four banks of eight, buttons in three banks of eight that share one set of eight LEDs,
// and a dial. The hardware reports with row-select codes which bank it has selected; the
// driver keeps the display, the LEDs and the on-screen view in step with it.
//
// Port 3 carries the control messages on channel 16, port 2 the tempo, port 1 the
// firmware.
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/TickCadence.h"
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QJDisplay.h"
#include "server/devices/QuorvelDevice.h"

class QJCompactControlTable : public MIDIControlTable {
public:
    // A controller of channel 16; the button LEDs light the bank buttons' own LEDs.
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // Controllers of channel 16, and the dial and its button on whatever status.
    QuorvelEvent Translate(const MIDI::Event& event) const override;
};

class QJCompactQuorvelDevice : public QuorvelDevice {
public:
    static constexpr int CELLS = 8;
    static constexpr int IDLE_TICKS_PER_REFRESH = 4;
    // The LED codes of the eight buttons that the three button banks share.
    static constexpr int FIRST_BUTTON_LED = 112;
    // Row-select codes: the bank selects are 80 to 87 and 106; the outgoing ones are
    // dropped, the hardware lights its bank buttons itself.
    static constexpr int FIRST_ROW_SELECT = 80;
    static constexpr int LAST_ROW_SELECT = 87;
    static constexpr int LAST_DROPPED_CODE = 106;
    static constexpr int INITIAL_BANK = 81;
    static constexpr int INITIAL_BUTTON_BANK = 80;
    // The unit byte of the command that starts the firmware update (QJUpdateCommand).
    static constexpr std::uint8_t OS_UPDATE_UNIT = 0x04;

    QJCompactQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);

    RootView* CreateSetupView() override;
    bool HasDeviceSetupView() override { return true; }
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    int GetNumDisplays() const override { return 1; }
    // Displays 0 and 1 are the one display.
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    void ClearDisplay(int display) override;
    int GetNumCells(int display) const override { return CELLS; }
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;
    void Idle(int elapsedMs) override;
    // Follows the bank selects; never swallows the event.
    bool InputHook(const QuorvelEvent& event) override;
    // Drops the row-select codes 80 to 106.
    bool OutputHook(const QuorvelEvent& event) override;
    // The QJ family's mode message; the bank selects start again.
    void SendOnlineMessage(bool on) override;
    bool AnswersOnlineMessage() const override { return true; }
    void SendCloseMessages() override;
    bool SendOSStart() override;
    std::string UpdateReadyMessage() const override;
    int PreUpdateStep() const override { return 5; }
    bool StartUpdateImages() const override { return false; }
    int GetTempoLSBNum() const override { return 95; }
    int GetTempoMSBNum() const override { return 94; }

    // Switches the eight row-select LEDs off at once, bypassing the output queue.
    void ClearRowSelects();

    // The bank last selected on the hardware, and the last button bank.
    int GetBankSelect() const { return bankSelect; }
    int GetButtonBankSelect() const { return buttonBankSelect; }
    std::string GetDisplayText(int row) const { return display.GetText(row); }

private:
    QJDisplay<72, 0> display{*this};
    TickCadence refresh{IDLE_TICKS_PER_REFRESH};
    int bankSelect = INITIAL_BANK;
    int buttonBankSelect = INITIAL_BUTTON_BANK;
};
