#pragma once
// Helpers of the control map tests: the real application (its server, view window and
// settings), a device class and a test model whose mapping interface records what the
// map asks of it, clients registered on the real server and played in raw socket frames,
// and a record of the notifications raised.
#include "server/clients/ServerClient.h"
#include "server/clients/tests/RawClient.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/IViewRow.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"
#include "testing/MidiTestPorts.h"
#include "testing/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

class QuorvelAppImpl;

namespace MapTest {

// The application singleton; waits out the server of another run that holds the
// registry. Tests that use it lock the registry.
QuorvelAppImpl& App();
QuorvelServer& Server();

// Rows of a page: "Encoders" (4, important, continuous), "Buttons" (4, important),
// "Pads" (2, continuous, not important): page size 10.
IDeviceClass::Constants TestConstants();
extern const char* const TEST_CLASS_GUID;

class TestClass : public IDeviceClass {
public:
    explicit TestClass(Constants constants = TestConstants()) : IDeviceClass(std::move(constants)) {}
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override { return {}; }
    QuorvelDevice* CreateDevice(const DeviceInstance&, QuorvelServer&, ViewWindow&) const override { return nullptr; }
    std::string GetOSUpdateResource(const std::string&) const override { return {}; }
    bool IsFirmwareUpToDate(int) const override { return true; }
};

class TestDevice;

// One row of the interface: records "row <control name>" when a control changed.
class RecordingRow : public IViewRow {
public:
    explicit RecordingRow(TestDevice& device) : device(device) {}
    void NotifyListener(const Control* control, bool notify, bool touched) override;

private:
    TestDevice& device;
};

// Records "changed <i> <fromServer> <reshow>", "normalise <i>", "activate", "refresh",
// "group led <on>", "deactivate" and "event <code>" in its device's trace.
class TestInterface : public MappingInterface {
public:
    TestInterface(Mapping& mapping, TestDevice& device);
    int GetNumRows() const override { return 1; }
    IViewRow* GetRow(int) override { return &row; }
    void ProcessEventOnline(const QuorvelEvent& event) override;

    int GetPageSize() const override;
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void NormaliseRange(Control& control, int index) const override;
    void Activate() override;
    void Refresh() override;
    void ShowGroupLED(bool on) override;
    void OnDeActivate(bool send) override;

    void SetLearn(bool on, bool learnOnce)
    {
        learn = on;
        once = learnOnce;
    }
    void SetPage(int shown) { page = shown; }

private:
    TestDevice& testDevice;
    RecordingRow row;
};

class TestDevice : public QuorvelDevice {
public:
    TestDevice(const DeviceInstance& instance);

    MappingInterface* CreateMappingInterface(Mapping& mapping) override { return new TestInterface(mapping, *this); }
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;
    bool IsConnectedToAbleton(bool& connected) const override { return connected = ableton; }
    int CurrentTypeMask() const override { return typeMask; }
    void SetKeyboardChannel(int v) override { trace.push_back("channel " + std::to_string(v)); }
    void SetKeyboardOctave(int v) override { trace.push_back("octave " + std::to_string(v)); }
    void SetKeyboardTranspose(int v) override { trace.push_back("transpose " + std::to_string(v)); }
    void SetKeyboardAftertouch(bool v) override { trace.push_back("aftertouch " + std::to_string(v)); }
    void SetKeyboardCurve(int v) override { trace.push_back("curve " + std::to_string(v)); }
    void RequestKeyboardState() override { trace.push_back("keyboard state"); }
    bool IsPartnerDevice(const QuorvelDevice* other) const override { return partnered && other != this; }

    // Test access to the base's state.
    const ServerClient* Focused() const { return focusedClient; }
    const ServerClient* Remembered() const { return rememberedClient; }
    const ServerClient* AutoFocusClient() const { return autoFocusClient; }
    DeviceInterface* Home() const { return defaultUI.get(); }
    TestInterface* InterfaceOf(const ServerClient& client) const;

    std::vector<std::string> trace;
    bool ableton = false;
    int typeMask = 15;
    bool partnered = false;
};

// A client on a slot of the real registry, played by a raw socket peer; removed from
// the server when it goes.
class Client {
public:
    struct Setup {
        std::string name = "Synth";
        std::string maker = "Maker";
        std::string typeName = "VST";
        std::string fileName = "Synth.vst";
        Quorvel::GUID type{0x11111111, 0x22222222, 0x33333333, 0x44444444};
        int parameters = 4;
        int presets = 0;
    };

    explicit Client(const Setup& setup);
    Client() : Client(Setup()) {}
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    ServerClient& operator*() const { return *proxy; }
    ServerClient* operator->() const { return proxy; }
    ServerClient* get() const { return proxy; }

    // Describes parameter index (range, step, hint) as the client would.
    void Describe(int index, const char* name, int min = 0, int max = 100, int step = 1, int hint = 0);
    // Stores a value the client reported, with its text.
    void Report(int index, float value, const char* text = "");
    // The client reported a parameter last (the learn parameter) with that value.
    void ReportAndLearn(int index, float value);
    // The instance GUID the client announces, as its message would arrive.
    void SetInstance(const Quorvel::GUID& instance);
    void SetInstanceName(const std::string& name);
    // The parameter requests the proxy sent since the last call.
    std::vector<ParamRequest> Requests();
    std::vector<UIEvent> UIEvents();

    int id;
    std::unique_ptr<RawClient> peer;

private:
    void Tick();

    ServerClient* proxy = nullptr;
};

// Everything a notification carried, as one line: "title | text | detail | type,param,text,extra".
std::vector<std::string> TakeNotifications();

// A device of the test class on an in-memory output, opened on the real application,
// with HOME and the system root in a temporary folder. Devices close before the clients.
struct Rig {
    Rig();
    explicit Rig(IDeviceClass::Constants constants);
    ~Rig();
    // Opens the device (it makes maps for the clients the server lists), of another class
    // when one is given.
    TestDevice& Open(const std::string& alias = "Unit 1", const IDeviceClass* model = nullptr);
    // The device's map of the client, made now when it has none.
    Mapping& MapOf(const Client& client);
    TestInterface& InterfaceOf(const Client& client) { return *device->InterfaceOf(*client); }
    void CloseDevice();

    Testing::TempHomeAndRoot home;
    TestClass deviceClass;
    RefPtr<Testing::MidiTestOutput> output = Testing::MidiTestOutput::Create();
    std::unique_ptr<TestDevice> device;
};

// Devices of the test class in the open device list, one per unit ("Unit 1" has id 0,
// ...), found by a scan on the real server; device 0 is the focus device. With
// partners, every device is the other's partner (the two ports of one keyboard).
// Declare the clients before the rig: the list closes its devices first.
struct ListedRig {
    explicit ListedRig(int units = 1, bool partners = false);
    ~ListedRig();
    TestDevice& Device(int id) const;

    Testing::TempHomeAndRoot home;
};

} // namespace MapTest
