#pragma once
// Helpers of the QJ Compact, QJ MkII, Vuno MkII and Solvane Keyboard driver tests: a
// unit of a model on in-memory ports, opened in the device list of the real application
// (the focus device), with clients on the real registry, and a test clock on which the
// unit answers the requests the device sends while it waits.
#include "server/devices/DeviceList.h"
#include "server/devices/MIDIControlTable.h"
#include "server/devices/tests/TrovexTestSupport.h"
#include "testing/FakeClock.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ModelTest {

using TrovexTest::App;
using TrovexTest::Bytes;
using TrovexTest::Client;
using TrovexTest::Server;
using Lines = std::vector<std::string>;

// A unit's ports: control messages in and out, tempo in, firmware out.
struct UnitPorts {
    RefPtr<Testing::MidiTestInput> input = Testing::MidiTestInput::Create(9, 1);
    RefPtr<Testing::MidiTestOutput> output = Testing::MidiTestOutput::Create(9, 1);
    RefPtr<Testing::MidiTestInput> tempo = Testing::MidiTestInput::Create(9, 2);
    RefPtr<Testing::MidiTestOutput> os = Testing::MidiTestOutput::Create(9, 3);

    DeviceInstance Instance(const IDeviceClass& model) const;
};

// A registry class that finds its unit on the in-memory ports.
template <class Model>
class OnPorts : public Model {
public:
    explicit OnPorts(const UnitPorts& ports) : ports(ports) {}
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override
    {
        return {ports.Instance(*this)};
    }

private:
    const UnitPorts& ports;
};

// A test clock (sleeps pass at once) on which the unit answers: at every sleep each
// request the device wrote since the last sleep gets the reply programmed for it.
class AnsweringClock : public Testing::FakeClock {
public:
    explicit AnsweringClock(const UnitPorts& ports) : ports(ports) {}

    // request: the hexadecimal message as the output records it.
    void Answer(const std::string& request, const Bytes& reply) { answers[request] = reply; }
    void SleepMs(int ms) override;

private:
    const UnitPorts& ports;
    std::map<std::string, Bytes> answers;
    std::size_t seen = 0;
};

// The unit of a model in the open device list (id 0, the focus device), with HOME and
// the system root in a temporary folder. Declare the clients before the rig: the list
// closes its device first. Model is the device class; answer programs the unit's
// replies before it is opened.
class Rig {
public:
    template <class Model>
    static std::unique_ptr<IDeviceClass> Of(const UnitPorts& ports)
    {
        return std::make_unique<OnPorts<Model>>(ports);
    }
    using Model = std::unique_ptr<IDeviceClass> (*)(const UnitPorts&);
    using Answers = void (*)(AnsweringClock&);

    explicit Rig(Model model, Answers answers = nullptr);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    template <class Device>
    Device& As() const
    {
        return dynamic_cast<Device&>(*device);
    }
    // ProcessInput then UpdateAndOutput on every device, as the server tick does.
    void Tick(int elapsedMs = 5);
    // Ticks of 5 ms until ms have gone by.
    void Run(int ms);
    // Bytes on the control port, handled at the next tick.
    void Inject(const Bytes& bytes) { ports.input->Inject(bytes); }
    // What the device wrote since the last call, as hexadecimal messages.
    Lines Written();

    Testing::TempHomeAndRoot home;
    UnitPorts ports;
    AnsweringClock clock{ports};
    QuorvelDevice* device = nullptr;
};

// The hexadecimal text of bytes.
std::string Hex(const Bytes& bytes);
// "F0 <maker>" followed by the rest.
std::string Maker(const std::string& rest);
// The keyboard-type models' message: "F0 <maker> 03 05 10 05 00 00 <rest> F7".
std::string KeyboardMessage(const std::string& rest);
// A reply of the keyboard-type models: F0 <maker> 03 05 10 05 00 00 69 <body> F7.
Bytes KeyboardReply(const Bytes& body);
// Whether lines holds line.
bool Has(const Lines& lines, const std::string& line);
// The client's index in the server's list of clients.
int IndexOf(const Client& client);
// A client with that many parameters.
Client::Setup Parameters(int count);
// The acceleration setting as the user left it, back after the test.
struct Acceleration {
    Acceleration();
    ~Acceleration();
    int saved;
};
// "<code in hex> <value> k<kind>", the way the table tests compare events.
std::string Describe(const QuorvelEvent& event);
// Whether the device controls the client now (its map's interface is current).
bool Controls(const Rig& rig, const Client& client);

// Table cases: an incoming message (through the MIDI parser) and the event it gives
// (Describe), or an outgoing event and the message it gives, with a sentence naming the
// behaviour.
struct InCase {
    Bytes in;
    const char* event;
    const char* behaviour;
};
struct OutCase {
    int code;
    float value;
    const char* out;
    const char* behaviour;
};
void ExpectIncoming(const MIDIControlTable& table, std::initializer_list<InCase> cases);

// Browser cases: a control's bytes and who is focused after them.
enum class Focus { First, Second, Browser };
struct BrowserCase {
    Bytes in;
    Focus focused;
    const char* behaviour;
};
// Each case on a fresh unit of model with two clients, the first in cell firstCell and
// the second in cell secondCell, once the group button (group: its bytes; both clients
// are effects) has opened the browser.
void ExpectBrowserSelection(Rig::Model model, int firstCell, int secondCell, const Bytes& group,
                            std::initializer_list<BrowserCase> cases);
void ExpectOutgoing(const MIDIControlTable& table, std::initializer_list<OutCase> cases);

} // namespace ModelTest
