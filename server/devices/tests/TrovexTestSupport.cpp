/*
 * Runs a real device against in-memory ports and builds the byte strings its output is compared
 * with. A Rig opens the device list with a class that returns its own ports, ticks once so the
 * online message goes out, and queues the unit's answer for the next tick. From then on injected
 * bytes take effect at a tick, and written ones are collected by Take. The device list is shared
 * state, so a Rig closes it when it ends.
 */
#include "server/devices/tests/TrovexTestSupport.h"

#include "server/app/QuorvelAppImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace TrovexTest {

DeviceInstance Ports::Instance(const IDeviceClass& model) const
{
    DeviceInstance instance(model, output.get(), "Trovex QJ");
    instance.SetQuorvelInput(input.get());
    instance.SetTempoInput(tempo.get());
    instance.SetKeyboardInput(keyboard.get());
    instance.SetFirmwareVersion(4300);
    return instance;
}

QuorvelDevice* OpenAlone(std::unique_ptr<IDeviceClass> model)
{
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    classes.push_back(std::move(model));
    DeviceList::Open(App().GetViewWindow(), std::move(classes));
    DeviceList::UpdateDevices(Server());
    DeviceList::SetFocusDevice(0);
    const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
    EXPECT_EQ(devices.size(), 1u) << "the unit got its device";
    // The check above does not stop the test, so an empty list has to yield null here.
    QuorvelDevice* device = devices.empty() ? nullptr : devices[0];
    // The online message goes out in this tick, so the answer below must come after it.
    Tick();
    if (device && device->AnswersOnlineMessage())
        if (auto* input = dynamic_cast<Testing::MidiTestInput*>(device->GetInstance().GetQuorvelInput()))
            input->Inject(OnlineReply());
    MapTest::TakeNotifications();
    return device;
}

void Tick(int elapsedMs)
{
    DeviceList::ProcessInputs();
    DeviceList::UpdateAndOutputs(elapsedMs);
}

void Run(int ms)
{
    // Rounds up to whole ticks: 100 ms makes 20, 7 ms makes 2, and 0 makes none.
    for (int elapsed = 0; elapsed < ms; elapsed += 5)
        Tick(5);
}

std::vector<std::string> Take(Testing::MidiTestOutput& output)
{
    std::vector<std::string> messages = output.Messages();
    output.Clear();
    return messages;
}

Rig::Rig(bool vuno)
{
    App();
    if (vuno)
        device = dynamic_cast<TrovexQJQuorvelDevice*>(OpenAlone(std::make_unique<InMemory<TrovexVunoQJClass>>(ports)));
    else
        device = dynamic_cast<TrovexQJQuorvelDevice*>(OpenAlone(std::make_unique<InMemory<TrovexQJClass>>(ports)));
    EXPECT_NE(device, nullptr);
}

Rig::~Rig()
{
    // Runs before the members are destroyed, so the list lets go of its device while the ports
    // still exist.
    DeviceList::Close();
    MapTest::TakeNotifications();
}

void Rig::Tick(int elapsedMs)
{
    TrovexTest::Tick(elapsedMs);
}

void Rig::Run(int ms)
{
    TrovexTest::Run(ms);
}

std::vector<std::string> Rig::Written()
{
    return Take(*ports.output);
}

std::string Rig::Text(int display, int row) const
{
    std::string text = device->GetDisplayText(display, row);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string QJHeader()
{
    return "F0 " + Testing::Hex({MAKER_ID[0], MAKER_ID[1], MAKER_ID[2]}) + " 03 03 30 00 02 00";
}

Bytes OnlineReply()
{
    struct Capture : ISysexTransmitter {
        void SendSysex(const MIDI::Sysex& message) override { bytes = message.bytes; }
        Bytes bytes;
    } reply;
    // The answer has the same form as the online message itself, so the driver's own function
    // builds it and Capture keeps the bytes.
    SendQJOnlineMessage(reply, true);
    return reply.bytes;
}

std::string TextMessage(int line, int column, const std::string& text)
{
    // The column byte precedes the line byte, the reverse of the parameters.
    return QJHeader() + " 02 01 " + Testing::Hex({std::uint8_t(column), std::uint8_t(line), 0x04}) + " " +
           Testing::Hex(Bytes(text.begin(), text.end())) + " F7";
}

} // namespace TrovexTest
