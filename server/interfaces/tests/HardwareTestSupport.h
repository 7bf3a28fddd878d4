#pragma once
// Helpers of the interface tests: a test model in the open device list of the real
// application, on in-memory ports with a small control table, whose two displays and
// output events are recorded; its mapping interface is built from the shared rows and a
// root menu, its home screen and browser are the shared ones. The clients, the
// application and the notification record are those of the control map tests.
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/BrowserInterface.h"
#include "server/interfaces/ButtonRow.h"
#include "server/interfaces/DrumpadRow.h"
#include "server/interfaces/EncoderRow.h"
#include "server/interfaces/MappingInterface.h"
#include "server/interfaces/SliderRow.h"
#include "server/interfaces/UIRootMenu.h"
#include "server/maps/Mapping.h"
#include "server/maps/tests/MapTestSupport.h"
#include "testing/MidiTestPorts.h"
#include "testing/TempFolder.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace HwTest {

using MapTest::App;
using MapTest::Client;
using MapTest::Server;
using MapTest::TakeNotifications;

// The model's page: encoders 0-7 (LED rings, select 81, left display), pots 8-15
// (select 83, left), LED buttons 16-23 (select 80, left, LEDs 16-23), feedback sliders
// 24-31 (select 85, right display), drum pads 32-35 and buttons 36-39 (no display);
// the root menu has select 87 on the right display.
constexpr int PAGE_SIZE = 40;
constexpr int ENCODERS = 0, POTS = 8, BUTTONS = 16, SLIDERS = 24, PADS = 32, PEDALS = 36;
constexpr int ENCODER_SELECT = 81, POT_SELECT = 83, BUTTON_SELECT = 80, SLIDER_SELECT = 85, MENU_SELECT = 87;
constexpr int LEFT = 0, RIGHT = 1;

// Channel 1 controllers 0-39 are absolute controls (value / 127), 40-47 encoders 0-7
// (value - 64 steps), 48-55 the touch sensors of encoders 0-7; channel 2 controller n is
// the special code 0x1000 + n, its value 127 pressed and 0 released.
class TestTable : public MIDIControlTable {
public:
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    QuorvelEvent Translate(const MIDI::Event& event) const override;
};

struct Options {
    int displays = 2;
    int browserDisplays = 2;
    int pageCells = 16;
    bool autoBrowse = true;
    bool continuousDisplays = true;
    bool offlineEditor = false;
    // Mapping types the device controls on its own (CurrentTypeMask).
    int typeMask = 15;
};

class TestDevice;

// The model's interface: the rows above; rows on one display exclude each other.
class TestInterface : public MappingInterface {
public:
    TestInterface(Mapping& mapping, TestDevice& device);

    void Activate() override;
    void Update(int elapsedMs) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    int GetPageSize() const override { return PAGE_SIZE; }
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    bool ActivateRow(ControlRow* row) override { return allowRows; }
    // The menu shows the new learn state, as the models with a display menu do.
    void OnEnableLearn() override;
    void NormaliseRange(Control& control, int index) const override;
    std::vector<ControlRow*> GetConflictingRows(ControlRow* row) const override;
    int GetNumRows() const override { return int(rows.size()); }
    IViewRow* GetRow(int index) override { return rows.at(std::size_t(index)).get(); }

    LEDEncoderRow& Encoders() const { return static_cast<LEDEncoderRow&>(*rows[0]); }
    PotRow& Pots() const { return static_cast<PotRow&>(*rows[1]); }
    LEDButtonRow& Buttons() const { return static_cast<LEDButtonRow&>(*rows[2]); }
    FeedbackSliderRow& Sliders() const { return static_cast<FeedbackSliderRow&>(*rows[3]); }
    DrumpadRow& Pads() const { return static_cast<DrumpadRow&>(*rows[4]); }
    UIRootMenu& Menu() { return menu; }

    bool allowRows = true;
    int refreshes = 0;

private:
    std::vector<std::unique_ptr<PotRow>> rows;
    UIRootMenu menu;
};

// A browser of Options::pageCells cells: controls 16-31 pressed select positions 0-15.
class TestBrowser : public BrowserInterface {
public:
    TestBrowser(TestDevice& device, QuorvelServer& server);
    void ProcessEventOnlineInternal(const QuorvelEvent& event) override;
    int GetPageCells() const override;
    void UpdateLEDs() override { ++ledUpdates; }

    int ledUpdates = 0;

private:
    TestDevice& testDevice;
};

class TestDevice : public QuorvelDevice {
public:
    TestDevice(const DeviceInstance& instance, const Options& options);

    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;
    void PostOutputEvent(QuorvelEvent event) override;
    int GetNumDisplays() const override { return options.displays; }
    int GetNumBrowserDisplays() const override { return options.browserDisplays; }
    int GetNumCells(int display) const override { return 8; }
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    void ClearDisplay(int display) override;
    // 0 for no value, else 1 + the value in hundredths.
    int EncoderLEDValue(float value) const override;
    // 3 unbound, 2 keystrokes, else the base's 127 and 0.
    int ButtonLEDValue(float value) const override;
    bool UseAutoBrowse() const override { return options.autoBrowse; }
    int CurrentTypeMask() const override { return options.typeMask; }

    // What the display holds, one row of 80 characters (trailing spaces cut).
    std::string Text(int display, int row) const;
    // The output events posted since the last call, as "code value" lines ("1011 1").
    std::vector<std::string> TakePosted();
    TestInterface* InterfaceOf(const Client& client) const;
    TestBrowser& Browser() const { return static_cast<TestBrowser&>(*browserUI); }
    DeviceInterface* Home() const { return defaultUI.get(); }

    Options options;

private:
    std::array<std::array<std::string, 2>, 4> screen;
    std::vector<std::string> posted;
};

// One test device in the open device list (id 0, the focus device), with HOME and the
// system root in a temporary folder. Declare the clients before the rig: the list
// closes its device first.
struct Rig {
    explicit Rig(const Options& options = {});
    ~Rig();

    // ProcessInput then UpdateAndOutput on the device, as the tick does.
    void Tick(int elapsedMs = 5);
    // An event from the hardware, through the device's input road.
    void Send(int code, float value = 1.0f, int kind = QuorvelEvent::ABSOLUTE, std::uint64_t time = 0);
    // Bytes on the device's input port, handled at the next tick.
    void Inject(const std::vector<std::uint8_t>& bytes) { input->Inject(bytes); }

    // The client's map on the device, its position in the server's client list, and the
    // control at a position of the map assigned to parameter param (named after it).
    Mapping& MapOf(const Client& client) const;
    static int IndexOf(const Client& client);
    void Assign(const Client& client, int position, int param) const;
    // The device's current interface is the client's map.
    bool Controls(const Client& client) const;

    Testing::TempHomeAndRoot home;
    RefPtr<Testing::MidiTestInput> input = Testing::MidiTestInput::Create();
    RefPtr<Testing::MidiTestOutput> output = Testing::MidiTestOutput::Create();
    TestDevice* device = nullptr;
};

} // namespace HwTest
