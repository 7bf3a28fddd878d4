#pragma once
// The phone app on the local network: two touch pads and eight buttons per page, plus
// navigation buttons, on four two-line displays of 72 characters. Its bytes are plain
// MIDI over the network transport; it names itself with a System Exclusive message and
// is told by a controller which screen to show.
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QJDisplay.h"
#include "server/devices/QuorvelDevice.h"

#include <string>

class iPhoneControlTable : public MIDIControlTable {
public:
    // Controllers on channel 1; the touch pads' ring modes go out as controllers of their own.
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // Data 1 picks the control or the navigation button, whatever the status.
    QuorvelEvent Translate(const MIDI::Event& event) const override;
};

class iPhoneQuorvelDevice : public QuorvelDevice {
public:
    static constexpr int WIDTH = 72;
    static constexpr int DISPLAYS = 4;
    // Byte 1 of the message with which the phone tells its name.
    static constexpr std::uint8_t NAME_MESSAGE = 0x67;
    static constexpr std::size_t MAX_NAME = 255;
    // The screens the phone shows, told by QUORVEL_SCREEN.
    enum Screen { SCREEN_DEFAULT = 0, SCREEN_BROWSER = 1, SCREEN_MAPPING = 2 };

    iPhoneQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);
    ~iPhoneQuorvelDevice() override;

    bool CanTransmit() const override { return true; }
    // B0 1C 00 straight to the phone.
    void WillShutdown() override;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    int GetNumDisplays() const override { return 2; }
    int GetNumBrowserDisplays() const override { return 1; }
    bool UseTouchHighlights() const override { return false; }
    // Displays 0 to 3, sent at once; other numbers are ignored.
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    void ClearDisplay(int display) override;
    int GetNumCells(int display) const override { return display == 0 ? 8 : 1; }
    int EncoderLEDValue(float value) const override;
    int ButtonLEDValue(float value) const override;
    void SendBlankDisplayMessage(int display) override { ClearDisplay(display); }
    bool UseAutoBrowse() const override { return false; }
    // No mapping type: focus never picks a map for the phone by itself.
    int CurrentTypeMask() const override { return 0; }
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;
    // Swallows the transport and tempo events, and the special codes the phone has no
    // controller for.
    bool OutputHook(const QuorvelEvent& event) override;
    // The naming message, then the base's.
    QuorvelEvent OnSysex(const MIDI::Sysex& message) override;

    // Tells the phone which screen to show, at once.
    void ShowScreen(Screen screen);
    // A row of a display as last set (tests and the phone's own views).
    std::string GetDisplayText(int display, int row) const;

    // The name in a naming message made one safe path component: control characters
    // dropped, "/" as a space, "." and ".." as underscores. False for any other message.
    static bool NameFromMessage(const MIDI::Sysex& message, std::string& name);

private:
    // Calls action with the display of that number; nothing for another number.
    template <class Self, class F>
    static void OnDisplay(Self& self, int display, F&& action);

    MinimalDisplay<WIDTH, 4> buttons{*this};
    MinimalDisplay<WIDTH, 0> pad1{*this};
    MinimalDisplay<WIDTH, 1> pad2{*this};
    MinimalDisplay<WIDTH, 8> title{*this};
};
