/*
 * Opens the real device classes on in-memory MIDI ports, so that tests can send bytes to a device
 * and read what it writes. Rig wraps the chosen classes in InMemory, hands them to DeviceList and
 * picks its fader and encoder devices from that list. Injected bytes wait for the next Tick, and
 * Port::Written then returns the replies. The other functions build messages and turn events into
 * text for comparison.
 */
#include "server/devices/kestrum/tests/KestrumTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/VekClasses.h"
#include "server/maps/Mapping.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace KestrumTest {

namespace {

// A registry class that finds its unit on the in-memory ports instead of MIDI.
template <class Model>
class InMemory : public Model {
public:
    explicit InMemory(const Port& port) : port(port) {}
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override
    {
        return {port.Instance(*this)};
    }

private:
    // Held by reference, so the port must outlive the class. Rig sees to that by closing the list
    // in its destructor body, before its member ports are destroyed.
    const Port& port;
};

std::string Alias(int keys, const char* port)
{
    return "Kestrum " + std::to_string(keys) + " (" + port + ")";
}

} // namespace

// Control messages and firmware get separate outputs on the same unit, told apart by the second
// number, so Written returns the control messages alone.
Port::Port(int unit, std::string alias)
    : input(Testing::MidiTestInput::Create(unit, 1)),
      output(Testing::MidiTestOutput::Create(unit, 1)),
      os(Testing::MidiTestOutput::Create(unit, 2)),
      alias(std::move(alias))
{
}

DeviceInstance Port::Instance(const IDeviceClass& model) const
{
    DeviceInstance instance(model, output.get(), alias);
    instance.SetQuorvelInput(input.get());
    instance.SetOSOutput(os.get());
    return instance;
}

std::vector<std::string> Port::Written()
{
    std::vector<std::string> messages = output->Messages();
    output->Clear();
    return messages;
}

std::unique_ptr<IDeviceClass> FaderClass(int keys, const Port& port)
{
    if (keys == 25)
        return std::make_unique<InMemory<Vek25FaderClass>>(port);
    if (keys == 61)
        return std::make_unique<InMemory<Vek61FaderClass>>(port);
    // Sizes other than 25 and 61 end up here as the 49-key model, without an error.
    return std::make_unique<InMemory<Vek49FaderClass>>(port);
}

std::unique_ptr<IDeviceClass> EncoderClass(int keys, const Port& port)
{
    if (keys == 25)
        return std::make_unique<InMemory<Vek25EncoderClass>>(port);
    if (keys == 61)
        return std::make_unique<InMemory<Vek61EncoderClass>>(port);
    return std::make_unique<InMemory<VekEncoderClass>>(port);
}

Rig::Rig(int keys, bool withFaders, bool withEncoders)
    : faderPort(21, Alias(keys, "Faders")), encoderPort(22, Alias(keys, "Encoders"))
{
    App();
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    if (withFaders)
        classes.push_back(FaderClass(keys, faderPort));
    if (withEncoders)
        classes.push_back(EncoderClass(keys, encoderPort));
    DeviceList::Open(App().GetViewWindow(), std::move(classes));
    DeviceList::UpdateDevices(Server());
    // Matched by type and not by position, since either port may be left out.
    for (QuorvelDevice* device : DeviceList::GetDevices()) {
        if (auto* f = dynamic_cast<VekBaseQuorvelDevice*>(device))
            faders = f;
        if (auto* e = dynamic_cast<VekEncoderQuorvelDevice*>(device))
            encoders = e;
    }
    EXPECT_EQ(faders != nullptr, withFaders);
    EXPECT_EQ(encoders != nullptr, withEncoders);
    // Lets the devices write their opening messages, which are then thrown away so that a test
    // sees what it caused itself.
    Tick();
    faderPort.Written();
    encoderPort.Written();
    TakeNotifications();
}

Rig::~Rig()
{
    DeviceList::Close();
    TakeNotifications();
}

void Rig::Tick(int elapsedMs)
{
    DeviceList::ProcessInputs();
    DeviceList::UpdateAndOutputs(elapsedMs);
}

void Rig::Run(int ms)
{
    // Rounds up to whole 5 ms ticks: Run(12) makes three, Run(0) none.
    for (int elapsed = 0; elapsed < ms; elapsed += 5)
        Tick(5);
}

bool Rig::Controls(const QuorvelDevice* device, const Client& client)
{
    // A null device or a client without a mapping gives false. Having a mapping is not enough: its
    // interface must also be the current one.
    const Mapping* map = device ? device->GetMapping(client.get()) : nullptr;
    return map && device->GetCurrentUI() == map->GetInterface();
}

Client::Setup Kind(const char* typeName, int count)
{
    Client::Setup setup;
    setup.typeName = typeName;
    setup.name = typeName;
    setup.parameters = count;
    return setup;
}

std::string Maker()
{
    return "F0 " + Testing::Hex({MAKER_ID[0], MAKER_ID[1], MAKER_ID[2]});
}

std::string Describe(const QuorvelEvent& event)
{
    char text[48];
    std::snprintf(text, sizeof text, "%X %.4g k%d", unsigned(event.code), double(event.value), event.kind);
    return text;
}

MIDI::Event CC(int channel, int number, int value, std::uint64_t time)
{
    // Channels count from 1, so CC(2, ...) gives 0xB0 + 2 - 1 = 0xB1.
    return {std::uint32_t(0xB0 + channel - 1), number, value, time};
}

std::vector<std::string> Starting(const std::vector<std::string>& written, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& message : written)
        if (message.rfind(prefix, 0) == 0)
            found.push_back(message);
    return found;
}

} // namespace KestrumTest
