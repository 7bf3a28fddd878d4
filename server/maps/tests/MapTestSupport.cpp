#include "server/maps/tests/MapTestSupport.h"

#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "platform/core/RunLoop.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/devices/MIDIControlTable.h"
#include "server/interfaces/BrowserInterface.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/protocol/Messages.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace MapTest {

const char* const TEST_CLASS_GUID = "{0A0B0C0D-1111-2222-3333-444455556666}";

namespace {

// Guards the list below, which the callback fills and TakeNotifications empties.
std::mutex g_NotificationLock;
std::vector<std::string> g_Notifications;

void Record(void*, int type, std::string title, std::string message, std::string detail, View::Event action)
{
    std::lock_guard hold(g_NotificationLock);
    // The type is added to the text just when it is not 3, so expected strings can leave out the
    // usual case while another type still fails the comparison.
    g_Notifications.push_back(title + " | " + message + " | " + detail + " | " + std::to_string(action.type) + "," +
                              std::to_string(action.param) + "," + action.text + "," + std::to_string(action.extra) +
                              (type == 3 ? "" : " (type " + std::to_string(type) + ")"));
}

ServerData& Registry()
{
    // Mapped on first use and kept until the process ends, so pointers to its slots stay valid
    // from one test to the next.
    static auto* registry = static_cast<ServerData*>(
        Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), 0), sizeof(ServerData), false));
    return *registry;
}

ClientData* SlotOf(int id)
{
    for (ClientData& slot : Registry().clients)
        if (AtomicLoad(slot.id) == id)
            return &slot;
    return nullptr;
}

int NextClientId()
{
    // The first id is 1001, and no id is given twice in a run. What is left over from a removed
    // client cannot be taken for a later one.
    static int next = 1000;
    return ++next;
}

// Does nothing on purpose: while the home screen is in front, no line from it gets into a device's
// trace.
class HomeScreen : public DeviceInterface {
public:
    explicit HomeScreen(QuorvelDevice& device) : DeviceInterface(device) {}
    void Activate() override {}
    void ProcessEventOnline(const QuorvelEvent&) override {}
};

} // namespace

QuorvelAppImpl& App()
{
    // Another run's server may hold the registry for a while; the app is made on first use.
    QuorvelAppImpl& app =
        *Testing::RetryWhileBusy<ServerRunningError>([] { return QuorvelAppImpl::Get(); }, std::chrono::seconds(60));
    // App is called again and again, but a static is initialised once, so the callback is
    // registered a single time and a notification is not recorded twice.
    static const bool registered = [] {
        NotificationWrapper::registerCallBack(Record, nullptr);
        return true;
    }();
    (void)registered;
    return app;
}

QuorvelServer& Server()
{
    return App().GetServer();
}

std::vector<std::string> TakeNotifications()
{
    std::lock_guard hold(g_NotificationLock);
    // Returns the list and leaves it empty under one lock, so a notification recorded at the same
    // time lands in this result or in the next, but is not lost.
    return std::exchange(g_Notifications, {});
}

IDeviceClass::Constants TestConstants()
{
    IDeviceClass::Constants constants;
    constants.guid = TEST_CLASS_GUID;
    constants.name = "Test Unit";
    constants.typeName = "Test Type";
    // Positions count through the rows: 0 to 3 are encoders, 4 to 7 buttons, 8 and 9 pads. A page
    // has 10 controls, so position 13 is the fourth encoder of the second page. Tests use these
    // positions, and a change of the counts breaks them.
    constants.rows = {{"Encoders", 4, true, true}, {"Buttons", 4, true, false}, {"Pads", 2, false, true}};
    return constants;
}

// Interface ----------------------------------------------------------------------------

TestInterface::TestInterface(Mapping& mapping, TestDevice& device)
    : MappingInterface(mapping, device), testDevice(device), row(device)
{
}

void RecordingRow::NotifyListener(const Control* control, bool, bool)
{
    // The control must not be null, as its name is read without a check.
    device.trace.push_back(std::string("row ") + control->GetName());
}

void TestInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    char code[16];
    // Upper-case hexadecimal without a prefix: code 0x100F is recorded as "event 100F", the form
    // the tests look for.
    std::snprintf(code, sizeof code, "%X", unsigned(event.code));
    testDevice.trace.push_back(std::string("event ") + code);
}

int TestInterface::GetPageSize() const
{
    return device.GetInstance().GetClass().GetPageSize();
}

void TestInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    testDevice.trace.push_back("changed " + std::to_string(index) + " " + std::to_string(fromServer) + " " +
                               std::to_string(reshow));
}

void TestInterface::NormaliseRange(Control&, int index) const
{
    // Records the call and leaves the control as it is, so the ranges that tests compare are those
    // of the map and the file, with no adjustment by a device.
    testDevice.trace.push_back("normalise " + std::to_string(index));
}

void TestInterface::Activate()
{
    testDevice.trace.push_back("activate");
}

void TestInterface::Refresh()
{
    testDevice.trace.push_back("refresh");
}

void TestInterface::ShowGroupLED(bool on)
{
    testDevice.trace.push_back("group led " + std::to_string(on));
}

void TestInterface::OnDeActivate(bool)
{
    testDevice.trace.push_back("deactivate");
}

// Device -------------------------------------------------------------------------------

namespace {

// Translates nothing in either direction: outgoing events become an empty MIDI event and incoming
// ones are reported as unused. Tests call the device's methods directly instead.
class NoTable : public MIDIControlTable {
public:
    MIDI::Event Translate(const QuorvelEvent&) const override { return {}; }
    QuorvelEvent Translate(const MIDI::Event& event) const override { return Unused(event); }
};

} // namespace

TestDevice::TestDevice(const DeviceInstance& instance)
    : QuorvelDevice(std::make_unique<NoTable>(), instance, Server(), App().GetViewWindow())
{
}

DeviceInterface* TestDevice::CreateDefaultInterface()
{
    return new HomeScreen(*this);
}

BrowserInterface* TestDevice::CreateBrowserInterface()
{
    return new BrowserInterface(*this);
}

TestInterface* TestDevice::InterfaceOf(const ServerClient& client) const
{
    const Mapping* mapping = GetMapping(&client);
    // Null when the client has no mapping on this device, so callers can also use it to ask
    // whether there is one.
    return mapping ? static_cast<TestInterface*>(mapping->GetInterface()) : nullptr;
}

// Client -------------------------------------------------------------------------------

Client::Client(const Setup& setup) : id(NextClientId())
{
    // The server assigns the slot, which is why SlotOf can find the id only after this call.
    const bool added = Server().Add(id);
    EXPECT_TRUE(added);
    ClientData* slot = SlotOf(id);
    EXPECT_NE(slot, nullptr);
    // The client poses as a process of its own but lives in the test, so it enters the test's
    // process id.
    AtomicStore(slot->processId, int(getpid()));
    AtomicStore(slot->numParameters, setup.parameters);
    AtomicStore(slot->numPresets, setup.presets);
    WriteSharedText(slot->name, sizeof slot->name, setup.name.c_str());
    WriteSharedText(slot->mfrName, sizeof slot->mfrName, setup.maker.c_str());
    WriteSharedText(slot->typeName, sizeof slot->typeName, setup.typeName.c_str());
    // The peer works on the slot directly and plays the plug-in's side, while the proxy is the
    // server's object for the same id. The two together let a test act on either end.
    peer = std::make_unique<RawClient>(*slot);
    proxy = Server().GetClientByID(id);
    peer->Connect();
    proxy->Open(setup.fileName.c_str(), setup.type);
    Server().SortClients();
    // Gives the parameters the names "Param 0", "Param 1" and so on, which the expected
    // notifications contain.
    for (int i = 0; i < setup.parameters; ++i)
        Describe(i, ("Param " + std::to_string(i)).c_str());
    peer->Receive();
}

Client::~Client()
{
    Server().RemoveClient(id);
}

void Client::Describe(int index, const char* name, int min, int max, int step, int hint)
{
    // Writes straight into the server's copy of the parameter. No message is sent, so the change
    // needs no Tick to take effect.
    ParamState& param = proxy->GetParameter(index);
    param.info.SetName(name);
    param.info.min = min;
    param.info.max = max;
    param.info.step = step;
    param.hint = hint;
}

void Client::Report(int index, float value, const char* text)
{
    // Sets the value on the server's side directly, unlike ReportAndLearn, which sends it as a
    // message from the client.
    proxy->GetParameter(index).SetValue(value, true, text);
}

void Client::Tick()
{
    // Runs posted work until a pass finds none left, then lets the proxy handle its messages. Work
    // that posts itself again without end would keep this loop from finishing.
    while (Platform::RunLoop::Current().RunUntilIdle() > 0) {
    }
    proxy->ProcessEvents();
}

void Client::ReportAndLearn(int index, float value)
{
    ParamEvent event;
    event.index = index;
    event.value = value;
    // Sent from the client's end and handled within the Tick that follows, so its effects are
    // there when the call returns.
    peer->Send(event);
    Tick();
}

void Client::SetInstance(const Quorvel::GUID& instance)
{
    peer->Send(MakeUIEvent(6, 0, 0, 0, instance.ToString()));
    Tick();
}

void Client::SetInstanceName(const std::string& name)
{
    proxy->StoreInstanceName(name);
}

std::vector<ParamRequest> Client::Requests()
{
    // Takes the waiting messages of this one type out of the queue, so a second call returns just
    // what came since.
    return peer->ReceiveAll<ParamRequest>();
}

std::vector<UIEvent> Client::UIEvents()
{
    return peer->ReceiveAll<UIEvent>();
}

// Rig ----------------------------------------------------------------------------------

Rig::Rig() : Rig(TestConstants())
{
}

Rig::Rig(IDeviceClass::Constants constants) : deviceClass(std::move(constants))
{
    App();
    // Clears what earlier tests or the start of the app left behind, so that a test sees its own
    // notifications.
    TakeNotifications();
}

Rig::~Rig()
{
    // The device is closed first, so that notifications caused by closing it are dropped as well.
    CloseDevice();
    TakeNotifications();
}

TestDevice& Rig::Open(const std::string& alias, const IDeviceClass* model)
{
    // A rig has one device at a time. References to the former device and its mappings end here.
    CloseDevice();
    // The instance gets a bare pointer to the rig's output, so the rig must outlive the device.
    // Without a model the rig's own class is used.
    device = std::make_unique<TestDevice>(DeviceInstance(model ? *model : deviceClass, output.get(), alias));
    device->Open();
    return *device;
}

Mapping& Rig::MapOf(const Client& client)
{
    // Opens a device if there is none but keeps one already open, so maps of several clients can
    // sit on the same device. The reference returned is good until that device is closed.
    if (!device)
        Open();
    device->CreateMapping(client.get());
    return *device->GetMapping(client.get());
}

void Rig::CloseDevice()
{
    if (!device)
        return;
    // Close has to run on a device that is still whole, so it comes before the destruction.
    // Calling this again does nothing, which lets tests close early and the destructor call it
    // once more.
    device->Close(true);
    device.reset();
}

// Listed devices ----------------------------------------------------------------------

namespace {

class ListedClass : public TestClass {
public:
    ListedClass(int units, bool partners) : partners(partners)
    {
        // Units count from 1 and the number serves as device handle, which makes the aliases "Unit
        // 1", "Unit 2" while the list's ids start at 0.
        for (int unit = 1; unit <= units; ++unit)
            outputs.push_back(Testing::MidiTestOutput::Create(unit, unit));
    }
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override
    {
        std::vector<DeviceInstance> instances;
        // The instances hold bare pointers. The class keeps the references, so the outputs live as
        // long as it does.
        for (const auto& output : outputs)
            instances.emplace_back(*this, output.get(), "Unit " + std::to_string(output->GetDeviceHandle()));
        return instances;
    }
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer&, ViewWindow&) const override
    {
        auto* device = new TestDevice(instance);
        // Set before the device is handed over, so the flag is in place by the time the list works
        // with it.
        device->partnered = partners;
        return device;
    }

private:
    std::vector<RefPtr<Testing::MidiTestOutput>> outputs;
    bool partners;
};

} // namespace

ListedRig::ListedRig(int units, bool partners)
{
    App();
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    classes.push_back(std::make_unique<ListedClass>(units, partners));
    // The order matters: the list takes over the classes, UpdateDevices then makes the devices
    // from them, and a focus device can be chosen only once they exist.
    DeviceList::Open(App().GetViewWindow(), std::move(classes));
    DeviceList::UpdateDevices(Server());
    DeviceList::SetFocusDevice(0);
    EXPECT_EQ(int(DeviceList::GetDevices().size()), units);
    TakeNotifications();
}

ListedRig::~ListedRig()
{
    // Closes the devices before emptying the notifications, so that nothing announced on closing
    // reaches the next test.
    DeviceList::Close();
    TakeNotifications();
}

TestDevice& ListedRig::Device(int id) const
{
    // The cast holds because ListedClass creates nothing but TestDevice. An id outside the list
    // throws instead of reading past its end.
    return static_cast<TestDevice&>(*DeviceList::GetDevices().at(std::size_t(id)));
}

} // namespace MapTest
