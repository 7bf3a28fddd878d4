#pragma once
// Helpers of the first-generation QJ driver tests: the real device class finding one unit
// on in-memory ports, opened in the device list of the real application (the focus
// device), with clients on the real registry (those of the control map tests).
#include "server/devices/DeviceList.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/TrovexQJ.h"
#include "server/maps/tests/MapTestSupport.h"
#include "testing/MidiTestPorts.h"
#include "testing/TempFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TrovexTest {

using MapTest::App;
using MapTest::Client;
using MapTest::Server;
using Bytes = std::vector<std::uint8_t>;

// The unit's ports: control messages (port 3), tempo (port 2) and keyboard (port 1).
struct Ports {
    RefPtr<Testing::MidiTestInput> input = Testing::MidiTestInput::Create(7, 3);
    RefPtr<Testing::MidiTestOutput> output = Testing::MidiTestOutput::Create(7, 3);
    RefPtr<Testing::MidiTestInput> tempo = Testing::MidiTestInput::Create(7, 2);
    RefPtr<Testing::MidiTestInput> keyboard = Testing::MidiTestInput::Create(7, 1);

    // An instance of the class on these ports, as discovery would make it.
    DeviceInstance Instance(const IDeviceClass& model) const;
};

// A registry class that finds its unit on the in-memory ports instead of MIDI.
template <class Model>
class InMemory : public Model {
public:
    explicit InMemory(const Ports& ports) : ports(ports) {}
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override
    {
        return {ports.Instance(*this)};
    }

private:
    const Ports& ports;
};

// The device list of the real application opened with that class alone, the one unit it
// finds the focus device (id 0), ticked once; that device, or null (and a failure) when
// the list made none or more than one. A first-generation or compact unit answers the
// online message of that tick, as the hardware does, by the next tick.
QuorvelDevice* OpenAlone(std::unique_ptr<IDeviceClass> model);
// ProcessInput then UpdateAndOutput on every device, as the server tick does.
void Tick(int elapsedMs = 5);
// Ticks of 5 ms until ms have gone by.
void Run(int ms);
// What the output holds as hexadecimal messages, which it then forgets.
std::vector<std::string> Take(Testing::MidiTestOutput& output);

// The unit of a model in the open device list (id 0, the focus device), with HOME and
// the system root in a temporary folder. Declare the clients before the rig: the list
// closes its device first. vuno: the knob-only variant's class.
struct Rig {
    explicit Rig(bool vuno = false);
    ~Rig();

    // ProcessInput then UpdateAndOutput on every device, as the server tick does.
    void Tick(int elapsedMs = 5);
    // Ticks of 5 ms until ms have gone by.
    void Run(int ms);
    // Bytes on the control port, handled at the next tick.
    void Inject(const Bytes& bytes) { ports.input->Inject(bytes); }
    // What the device wrote since the last call, as hexadecimal messages.
    std::vector<std::string> Written();
    // A row of a display as the device holds it, trailing spaces cut.
    std::string Text(int display, int row) const;

    Testing::TempHomeAndRoot home;
    Ports ports;
    TrovexQJQuorvelDevice* device = nullptr;
};

// The maker's header of a QJ family message, "F0 <maker> 03 03 30 00 02 00".
std::string QJHeader();
// The unit's answer to the online message: it is in this system's mode.
Bytes OnlineReply();
// The display message for a span: "<header> 02 01 <column> <line> 04 <text> F7".
std::string TextMessage(int line, int column, const std::string& text);

} // namespace TrovexTest
