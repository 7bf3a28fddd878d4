#pragma once
// Helpers of the device tests: the real application (its server, view window and
// settings) started once per process, a device class and a control table for tests,
// interfaces that record what the device asks of them, and a test model that records
// its hooks and drives one display.
#include "server/devices/IDeviceClass.h"
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QJDisplay.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/BrowserInterface.h"
#include "testing/MidiTestPorts.h"

#include <memory>
#include <string>
#include <vector>

class QuorvelAppImpl;

namespace DeviceTest {

// The application singleton; waits out the server of another run that holds the
// registry. Tests that use it lock the registry.
QuorvelAppImpl& App();

// "1008 248 k2 t0": code in hexadecimal, value, kind and time.
std::string Describe(const QuorvelEvent& event);

class TestClass : public IDeviceClass {
public:
    TestClass() : IDeviceClass(Constants{}) {}
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override { return {}; }
    QuorvelDevice* CreateDevice(const DeviceInstance&, QuorvelServer&, ViewWindow&) const override { return nullptr; }
    std::string GetOSUpdateResource(const std::string&) const override { return {}; }
    bool IsFirmwareUpToDate(int) const override { return true; }
    bool HasEditableKeyboard() const override { return editableKeyboard; }
    bool editableKeyboard = false;
};

// Channel 1 controllers 0-7 are absolute controls 0-7, 16-23 encoders 8-15 (kind 1),
// 24-31 touch sensors 0-7, 32 the learn button; anything else is unused. Outgoing:
// control codes as B0 code value, special codes as B1 (code & 7F) value, the value
// passed as an int without clamping, so the device's own clamp shows.
class TestTable : public MIDIControlTable {
public:
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    QuorvelEvent Translate(const MIDI::Event& event) const override;
};

class TestDevice;

// An interface that records each call in its device's trace as "<name> <call>".
class RecordingInterface : public DeviceInterface {
public:
    RecordingInterface(TestDevice& device, std::string name);
    ~RecordingInterface() override;

    void Activate() override;
    void Update(int elapsedMs) override;
    void ShowGroupLED(bool on) override;
    void Refresh() override;
    void OnDeActivate(bool send) override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool ProcessEventOffline(const QuorvelEvent& event) override;

    bool passOffline = true;
    // The LED event that Activate posts, when set.
    int activateLED = -1;

private:
    TestDevice& testDevice;
    std::string name;
};

class RecordingBrowser : public BrowserInterface {
public:
    explicit RecordingBrowser(TestDevice& device);
    ~RecordingBrowser() override;

private:
    TestDevice& testDevice;
};

// What outlives a test device: destruction records land here.
struct Witness {
    std::vector<std::string> destroyed;  // "<name> while the model was whole|gone"
};

class TestDevice : public QuorvelDevice {
public:
    TestDevice(const DeviceInstance& instance, Witness& witness);
    ~TestDevice() override;

    // The model's own hooks, each recorded in the trace.
    void SendOnlineMessage(bool on) override;
    void SendCloseMessages() override;
    void OnGoingOnline() override;
    bool InputHook(const QuorvelEvent& event) override;
    bool OutputHook(const QuorvelEvent& event) override;
    void Idle(int elapsedMs) override;
    int GetTempoLSBNum() const override { return tempoLSB; }
    int GetTempoMSBNum() const override { return tempoMSB; }
    int GetNumDisplays() const override { return 1; }
    int GetNumCells(int display) const override { return 8; }
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override { return nullptr; }
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;

    // Test access to the base's state.
    RecordingInterface* Default() const;
    const ServerClient* AutoFocusClient() const { return autoFocusClient; }
    int AutoFocusCountdown() const { return autoFocusCountdown; }
    int Tempo() const { return tempo; }
    Process::ICriticalSection& SysexLock() { return *sysexLock; }
    bool OnlineChangePending() const { return onlineChanged; }
    using QuorvelDevice::DispatchEvent;

    std::vector<std::string> trace;
    QJDisplay<72, 0> display{*this};
    int tempoLSB = -1, tempoMSB = -1;
    int swallowInputCode = -1;
    int swallowOutputCode = -1;
    // The hooks the trace leaves out, being called in every tick.
    bool traceIdle = false;
    bool traceUpdate = false;
    bool whole = true;
    Witness& witness;

private:
    int idleCount = 0;
};

// A device on in-memory ports: a Quorvel-port input and output, a tempo input and a
// keyboard input, opened on the real application's server and view window.
struct Rig {
    Rig();
    ~Rig();
    // ProcessInput then UpdateAndOutput, as the server tick does.
    void Tick(int elapsedMs = 5);

    RefPtr<Testing::MidiTestInput> input = Testing::MidiTestInput::Create();
    RefPtr<Testing::MidiTestOutput> output = Testing::MidiTestOutput::Create();
    RefPtr<Testing::MidiTestInput> tempoInput = Testing::MidiTestInput::Create();
    RefPtr<Testing::MidiTestInput> keyboardInput = Testing::MidiTestInput::Create();
    TestClass deviceClass;
    Witness witness;
    std::unique_ptr<TestDevice> device;
};

} // namespace DeviceTest
