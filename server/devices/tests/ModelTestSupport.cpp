/*
 * Runs a device driver on in-memory MIDI ports so that a test can feed it bytes, tick the server
 * and compare what it wrote as hexadecimal lines. Building a Rig programs the replies, opens the
 * device in the device list and keeps a pointer to it; destroying the Rig closes the list again.
 * In between, Inject() fills the input, Tick() or Run() lets the driver work and Written() takes
 * the output. The Expect functions run lists of cases over this, naming the behaviour in the
 * failure text.
 */
#include "server/devices/tests/ModelTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/interfaces/BrowserInterface.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ModelTest {

DeviceInstance UnitPorts::Instance(const IDeviceClass& model) const
{
    DeviceInstance instance(model, output.get(), model.GetName());
    instance.SetQuorvelInput(input.get());
    instance.SetTempoInput(tempo.get());
    instance.SetOSOutput(os.get());
    instance.SetFirmwareVersion(9999);
    return instance;
}

void AnsweringClock::SleepMs(int ms)
{
    FakeClock::SleepMs(ms);
    const Lines written = ports.output->Messages();
    // A list shorter than seen was emptied since the last sleep, as Written() does. With seen at 5
    // and 2 new messages, counting on from 5 would miss both, so it starts again at 0.
    if (written.size() < seen)
        seen = 0;
    for (; seen < written.size(); ++seen) {
        const auto answer = answers.find(written[seen]);
        if (answer != answers.end())
            ports.input->Inject(answer->second);
    }
}

Rig::Rig(Model model, Answers answers)
{
    App();
    if (answers)
        answers(clock);
    device = TrovexTest::OpenAlone(model(ports));
    // ASSERT_NE returns from its function and does not compile in a constructor, so a failed open
    // is reported and the test goes on with a null device.
    EXPECT_NE(device, nullptr);
}

Rig::~Rig()
{
    // The members are destroyed after this body, so the device is closed while its ports and the
    // clock still exist.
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

Lines Rig::Written()
{
    return TrovexTest::Take(*ports.output);
}

std::string Hex(const Bytes& bytes)
{
    return Testing::Hex(bytes);
}

std::string Maker(const std::string& rest)
{
    return "F0 " + Testing::Hex({MAKER_ID[0], MAKER_ID[1], MAKER_ID[2]}) + " " + rest;
}

std::string KeyboardMessage(const std::string& rest)
{
    return Maker("03 05 10 05 00 00 " + rest + " F7");
}

Bytes KeyboardReply(const Bytes& body)
{
    Bytes reply{0xF0, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2], 0x03, 0x05, 0x10, 0x05, 0x00, 0x00, 0x69};
    reply.insert(reply.end(), body.begin(), body.end());
    reply.push_back(0xF7);
    return reply;
}

bool Has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int IndexOf(const Client& client)
{
    const std::vector<ClientInfo> clients = Server().GetAllClientInfo();
    for (std::size_t i = 0; i < clients.size(); ++i)
        if (clients[i].id == client.id)
            return int(i);
    return -1;
}

Acceleration::Acceleration() : saved(App().GetAccel()) {}

Acceleration::~Acceleration()
{
    App().SetAccel(saved);
}

Client::Setup Parameters(int count)
{
    Client::Setup setup;
    setup.parameters = count;
    return setup;
}

std::string Describe(const QuorvelEvent& event)
{
    char text[48];
    // Four significant digits keep the expected texts short: 64/127 becomes 0.5039 and 5/127
    // becomes 0.03937.
    std::snprintf(text, sizeof text, "%X %.4g k%d", unsigned(event.code), double(event.value), event.kind);
    return text;
}

bool Controls(const Rig& rig, const Client& client)
{
    const Mapping* map = rig.device->GetMapping(client.get());
    return map && rig.device->GetCurrentUI() == map->GetInterface();
}

void ExpectIncoming(const MIDIControlTable& table, std::initializer_list<InCase> cases)
{
    // Through the real parser, as the bytes would arrive.
    const RefPtr<Testing::MidiTestInput> input = Testing::MidiTestInput::Create(99, 1);
    for (const InCase& c : cases) {
        input->Inject(c.in, 7);
        if (!input->Poll()) {
            // Without a whole message there is nothing to pop, so the case fails here and the next
            // one still runs.
            ADD_FAILURE() << c.behaviour << ": " << Hex(c.in) << " is no whole message";
            continue;
        }
        EXPECT_EQ(Describe(table.Translate(input->Pop())), c.event) << c.behaviour << ": " << Hex(c.in);
    }
}

void ExpectOutgoing(const MIDIControlTable& table, std::initializer_list<OutCase> cases)
{
    for (const OutCase& c : cases)
        EXPECT_EQ(Hex(Testing::EventBytes(table.Translate(QuorvelEvent{c.code, c.value, 2, 0}))), c.out)
            << c.behaviour;
}

void ExpectBrowserSelection(Rig::Model model, int firstCell, int secondCell, const Bytes& group,
                            std::initializer_list<BrowserCase> cases)
{
    for (const BrowserCase& c : cases) {
        Client first, second;
        Rig rig(model);
        rig.device->SetMappingBrowserHint(IndexOf(first), firstCell);
        rig.device->SetMappingBrowserHint(IndexOf(second), secondCell);
        rig.Run(1100);
        rig.Inject(group);
        rig.Tick();
        ASSERT_NE(dynamic_cast<BrowserInterface*>(rig.device->GetCurrentUI()), nullptr) << c.behaviour;
        rig.Inject(c.in);
        rig.Tick();
        const bool browsing = dynamic_cast<BrowserInterface*>(rig.device->GetCurrentUI()) != nullptr;
        // The three checks together demand one outcome: the expected focus must hold and the other
        // two must not.
        EXPECT_EQ(browsing, c.focused == Focus::Browser) << c.behaviour;
        EXPECT_EQ(Controls(rig, first), c.focused == Focus::First) << c.behaviour;
        EXPECT_EQ(Controls(rig, second), c.focused == Focus::Second) << c.behaviour;
    }
}

} // namespace ModelTest
