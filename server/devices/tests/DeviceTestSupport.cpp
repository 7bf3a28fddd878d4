#include "server/devices/tests/DeviceTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "testing/WaitUntil.h"

#include <chrono>
#include <cstdio>

namespace DeviceTest {

QuorvelAppImpl& App()
{
    // Another run's server may hold the registry for a while; the app is made on first use.
    return *Testing::RetryWhileBusy<ServerRunningError>([] { return QuorvelAppImpl::Get(); }, std::chrono::seconds(60));
}

std::string Describe(const QuorvelEvent& event)
{
    char text[64];
    std::snprintf(text, sizeof text, "%X %g k%d t%llu", unsigned(event.code), double(event.value), event.kind,
                  static_cast<unsigned long long>(event.time));
    return text;
}

// Table -------------------------------------------------------------------------------

MIDI::Event TestTable::Translate(const QuorvelEvent& event) const
{
    if (event.IsControl())
        return {0xB0, event.code, int(event.value), 0};
    return {0xB1, event.code & 0x7F, int(event.value), 0};
}

QuorvelEvent TestTable::Translate(const MIDI::Event& event) const
{
    if (event.status != 0xB0)
        return Unused(event);
    const int cc = event.data1;
    if (cc < 8)
        return Absolute(cc, event.data2, event);
    if (cc >= 16 && cc < 24)
        return Relative(cc - 8, event.data2, event);
    if (cc >= 24 && cc < 32)
        return Touch(cc - 24, event.data2, event);
    if (cc == 32)
        return Raw(QUORVEL_LEARN, event.data2, event);
    return Unused(event);
}

// Interfaces --------------------------------------------------------------------------

RecordingInterface::RecordingInterface(TestDevice& device, std::string name)
    : DeviceInterface(device), testDevice(device), name(std::move(name))
{
}

RecordingInterface::~RecordingInterface()
{
    testDevice.witness.destroyed.push_back(name + (testDevice.whole ? " while the model was whole" : " after the model"));
}

void RecordingInterface::Activate()
{
    testDevice.trace.push_back(name + " activate");
    if (activateLED >= 0)
        testDevice.PostOutputEvent({activateLED, 1.0f, QuorvelEvent::ABSOLUTE, 0});
}

void RecordingInterface::Update(int elapsedMs)
{
    if (testDevice.traceUpdate)
        testDevice.trace.push_back(name + " update " + std::to_string(elapsedMs));
}

void RecordingInterface::ShowGroupLED(bool on)
{
    testDevice.trace.push_back(name + " group led " + std::to_string(on));
}

void RecordingInterface::Refresh()
{
    testDevice.trace.push_back(name + " refresh");
}

void RecordingInterface::OnDeActivate(bool send)
{
    testDevice.trace.push_back(name + " deactivate " + std::to_string(send));
}

void RecordingInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    testDevice.trace.push_back(name + " online " + Describe(event));
}

bool RecordingInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    testDevice.trace.push_back(name + " offline " + Describe(event));
    return passOffline;
}

RecordingBrowser::RecordingBrowser(TestDevice& device) : BrowserInterface(device), testDevice(device) {}

RecordingBrowser::~RecordingBrowser()
{
    testDevice.witness.destroyed.push_back(std::string("browser") +
                                           (testDevice.whole ? " while the model was whole" : " after the model"));
}

// Device ------------------------------------------------------------------------------

TestDevice::TestDevice(const DeviceInstance& instance, Witness& witness)
    : QuorvelDevice(std::make_unique<TestTable>(), instance, App().GetServer(), App().GetViewWindow()),
      witness(witness)
{
}

TestDevice::~TestDevice()
{
    whole = false;
}

void TestDevice::SendOnlineMessage(bool on)
{
    trace.push_back("online message " + std::to_string(on));
    QJSysex message(*this);
    message.Append({0x10, std::uint8_t(on), 0xF7});
    message.Send();
}

void TestDevice::SendCloseMessages()
{
    trace.push_back("close messages");
    WriteOutputEvent({QUORVEL_CLOSING, 99.0f, QuorvelEvent::ABSOLUTE, 0});
}

void TestDevice::OnGoingOnline()
{
    trace.push_back("going online");
}

bool TestDevice::InputHook(const QuorvelEvent& event)
{
    trace.push_back("input hook " + Describe(event));
    return event.code == swallowInputCode;
}

bool TestDevice::OutputHook(const QuorvelEvent& event)
{
    trace.push_back("output hook " + Describe(event));
    return event.code == swallowOutputCode;
}

void TestDevice::Idle(int elapsedMs)
{
    if (traceIdle)
        trace.push_back("idle " + std::to_string(elapsedMs));
    // The QJ models' rhythm: the display is refreshed on every fourth idle tick.
    if (++idleCount == 4) {
        idleCount = 0;
        display.OnIdle();
    }
}

void TestDevice::SetDisplayText(const std::string& text, int displayIndex, int row, int column)
{
    display.SetText(text, row, column, false);
}

void TestDevice::ClearDisplays()
{
    trace.push_back("clear displays");
    display.Clear(false);
}

DeviceInterface* TestDevice::CreateDefaultInterface()
{
    trace.push_back("create default");
    return new RecordingInterface(*this, "default");
}

BrowserInterface* TestDevice::CreateBrowserInterface()
{
    trace.push_back("create browser");
    return new RecordingBrowser(*this);
}

RecordingInterface* TestDevice::Default() const
{
    return static_cast<RecordingInterface*>(defaultUI.get());
}

// Rig ---------------------------------------------------------------------------------

Rig::Rig()
{
    DeviceInstance instance(deviceClass, output.get(), "Test Unit");
    instance.SetQuorvelInput(input.get());
    instance.SetTempoInput(tempoInput.get());
    instance.SetKeyboardInput(keyboardInput.get());
    device = std::make_unique<TestDevice>(instance, witness);
    device->Open();
}

// As the device list does: Close before delete (a second Close changes nothing).
Rig::~Rig()
{
    device->Close(false);
}

void Rig::Tick(int elapsedMs)
{
    device->ProcessInput();
    device->UpdateAndOutput(elapsedMs);
}

} // namespace DeviceTest
