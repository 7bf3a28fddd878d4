// Transport between devices and clients, and the device-event filter with the
// scroll-wheel mode, on the real application's server with clients on its registry and
// devices in the open device list.
#include "server/app/tests/ListedUnits.h"

#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ScrollWheelEvents.h"
#include "server/registry/QuorvelServer.h"
#include "server/devices/TrovexClasses.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using MapTest::Client;
using MenuTest::ListedUnits;
using MenuTest::UnitSpec;

namespace {

// Bits 0 to 6, one for each command from play (0) to tempo (6).
constexpr std::uint32_t kAll = 0x7F;

QuorvelServer& Server()
{
    return MapTest::Server();
}

ClientData& SlotOf(const Client& client)
{
    // Mapped once and kept for the rest of the program. Nothing is created, so the server must
    // have made the registry before the first call.
    static auto* registry = static_cast<ServerData*>(
        Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), 0), sizeof(ServerData), false));
    for (ClientData& slot : registry->clients)
        if (AtomicLoad(slot.id) == client.id)
            return slot;
    throw std::runtime_error("no slot");
}

Client::Setup Named(const std::string& name, bool rewire)
{
    Client::Setup setup;
    setup.name = name;
    if (rewire)
        setup.type = REWIRE_ID;
    return setup;
}

// A client on the registry that takes the transport commands of mask.
class TransportClient : public Client {
public:
    TransportClient(const std::string& name, std::uint32_t mask, bool rewire = false) : Client(Named(name, rewire))
    {
        // Written after the base constructor has registered the client, because there is no slot
        // to find before that.
        AtomicStore(SlotOf(*this).transportMask, mask);
    }
    // "t=value" per command received since the last call.
    std::vector<std::string> Received()
    {
        std::vector<std::string> lines;
        for (const TransportEvent& event : peer->ReceiveAll<TransportEvent>()) {
            char line[32];
            // %g drops trailing zeros, so 1.0 is written as "1" and 0.5 as "0.5", the form the
            // expected texts use. The longest int and float together still fit into 32 characters.
            std::snprintf(line, sizeof line, "%d=%g", int(event.transport), double(event.value));
            lines.emplace_back(line);
        }
        return lines;
    }
    // The client reports its transport state, as its message arrives in the next tick.
    void Report(int transport, float value)
    {
        TransportEvent event;
        event.transport = transport;
        event.value = value;
        peer->Send(event);
        // Handling one message can queue further work, so the loop runs until a pass finds nothing
        // to do. Only then is the client told to process what has arrived.
        while (Platform::RunLoop::Current().RunUntilIdle() > 0) {
        }
        get()->ProcessEvents();
    }
};

QuorvelEvent Press(int code, float value = 1.0f)
{
    return {code, value, QuorvelEvent::ABSOLUTE, 0};
}

// Every test starts with loop, record, scroll-wheel mode and latch off.
class Transport : public ::testing::Test {
protected:
    Transport()
    {
        MapTest::App();
        // The server is shared by all tests, so what an earlier one left must be undone. A mode
        // button with 0 clears both the mode and the latch, and the two reports of 0 below set
        // loop and record to off.
        Server().ProcessDeviceEvent(units.Device(0), Press(QUORVEL_SCROLL_WHEEL, 0));
        Server().TransportEventFromClient({TRANSPORT_LOOP, 0});
        Server().TransportEventFromClient({TRANSPORT_RECORD, 0});
        // The reports above also light buttons. That output is delivered and thrown away here, so
        // that a test sees only the lights it caused.
        units.Flush();
        units.Device(0).TakeLit();
        units.Device(1).TakeLit();
        Platform::TakePostedScrollWheelEvents();
    }

    ListedUnits units{{UnitSpec{"Unit 1"}, UnitSpec{"Compact", 15, false, QJ_COMPACT_GUID}}};
    // The two references point into units, which therefore has to be declared before them.
    MenuTest::UnitDevice& other = units.Device(0);
    MenuTest::UnitDevice& compact = units.Device(1);
};

// The ReWire rule -------------------------------------------------------------------------

struct FanOutCase {
    const char* name;
    std::vector<std::uint32_t> masks;  // one client each
    bool rewire;                       // a ReWire transport client with an empty mask joins last
    _Transport command;
    std::vector<bool> expected;        // per client, the ReWire client last
};

class FanOut : public ::testing::TestWithParam<FanOutCase> {};

TEST_P(FanOut, TheCommandReachesTheClientsThatTakeItAndTheReWireClientOnlyWhenNoneDid)
{
    const FanOutCase& c = GetParam();
    MapTest::App();
    std::vector<std::unique_ptr<TransportClient>> clients;
    for (std::size_t i = 0; i < c.masks.size(); ++i)
        clients.push_back(std::make_unique<TransportClient>("Client " + std::to_string(i), c.masks[i]));
    // Joins with mask 0, so whatever it receives comes from the fallback and not from its mask.
    if (c.rewire)
        clients.push_back(std::make_unique<TransportClient>("ReWire", 0, true));

    Server().SendTransportToClients(c.command, 0.5f);

    const std::string sent = std::to_string(int(c.command)) + "=0.5";
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const std::vector<std::string> received = clients[i]->Received();
        // Compares the whole list, so a command delivered twice fails as well as one that is
        // missing.
        EXPECT_EQ(received, c.expected[i] ? std::vector<std::string>{sent} : std::vector<std::string>{})
            << "client " << i;
    }
}

// In the first case mask 1 has bit 0, play, so both clients take it and ReWire gets nothing. In
// the third the command is stop, bit 1, which neither 1 << 0 nor 0 contains, so it falls to
// ReWire. In the last nobody takes record and there is no ReWire client, so the command is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Transport, FanOut,
    ::testing::Values(
        FanOutCase{"TwoTakersLeaveTheReWireClientOut", {1, 1}, true, TRANSPORT_PLAY, {true, true, false}},
        FanOutCase{"OnlyTheReWireClientGetsEveryCommand", {}, true, TRANSPORT_TEMPO, {true}},
        FanOutCase{"ClientsThatDoNotTakeItLeaveItToReWire", {1u << TRANSPORT_PLAY, 0}, true, TRANSPORT_STOP,
                   {false, false, true}},
        FanOutCase{"OneTakerAmongOthers", {0, 1u << TRANSPORT_REWIND}, true, TRANSPORT_REWIND, {false, true, false}},
        FanOutCase{"WithoutReWireNobodyElseGetsIt", {1u << TRANSPORT_LOOP}, false, TRANSPORT_RECORD, {false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Buttons ---------------------------------------------------------------------------------

struct ButtonCase {
    const char* name;
    int code;
    float value;
    std::vector<std::string> sent;  // to a client taking everything
    std::vector<std::string> lit;   // on every device
};

class Buttons : public Transport, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Buttons, ReachTheClientsLightEveryDeviceAndStillReachTheInterface)
{
    const ButtonCase& c = GetParam();
    TransportClient client("Host", kAll);
    EXPECT_TRUE(Server().ProcessDeviceEvent(other, Press(c.code, c.value)));
    EXPECT_EQ(client.Received(), c.sent);
    // Lights are posted and not set at once; without the flush the devices would show none.
    units.Flush();
    EXPECT_EQ(other.TakeLit(), c.lit);
    EXPECT_EQ(compact.TakeLit(), c.lit);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, Buttons,
    ::testing::Values(ButtonCase{"RewindPress", QUORVEL_REWIND, 1, {"5=1"}, {"1002 1"}},
                      ButtonCase{"RewindRelease", QUORVEL_REWIND, 0, {"5=0"}, {"1002 0"}},
                      ButtonCase{"Forward", QUORVEL_FORWARD, 1, {"4=1"}, {"1003 1"}},
                      ButtonCase{"Stop", QUORVEL_STOP, 0.5f, {"1=0.5"}, {"1004 0.5"}},
                      ButtonCase{"PlayPressSendsOne", QUORVEL_PLAY, 0.5f, {"0=1"}, {}},
                      ButtonCase{"PlayReleaseSendsNothing", QUORVEL_PLAY, 0, {}, {}},
                      ButtonCase{"LoopReleaseSendsNothing", QUORVEL_LOOP, 0, {}, {}},
                      ButtonCase{"RecordPressTurnsRecordOn", QUORVEL_RECORD, 1, {"2=1"}, {}},
                      ButtonCase{"TempoPassesItsValue", QUORVEL_TEMPO, 132, {"6=132"}, {}},
                      ButtonCase{"AModelButtonIsNoTransport", QUORVEL_MODEL_BUTTON, 1, {}, {}},
                      ButtonCase{"PageDownIsNoTransport", QUORVEL_PAGE_DOWN, 1, {}, {}},
                      ButtonCase{"AControlIsNoTransport", 3, 1, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transport, LoopAndRecordToggleOnPressesAndFollowTheClientsReports)
{
    TransportClient client("Host", kAll);
    for (int code : {QUORVEL_LOOP, QUORVEL_RECORD}) {
        const std::string t = code == QUORVEL_LOOP ? "3" : "2";
        Server().ProcessDeviceEvent(other, Press(code));
        Server().ProcessDeviceEvent(other, Press(code, 0));
        // Pressed on the other device: the toggle belongs to the server, so this second press
        // turns off what the first device turned on. The release in between sends nothing.
        Server().ProcessDeviceEvent(compact, Press(code));
        EXPECT_EQ(client.Received(), (std::vector<std::string>{t + "=1", t + "=0"})) << "pressed twice";

        client.Report(std::stoi(t), 1.0f);
        // The two presses left the state off. The report set it to on, so this press sends 0;
        // without the report it would send 1.
        Server().ProcessDeviceEvent(other, Press(code));
        EXPECT_EQ(client.Received(), std::vector<std::string>{t + "=0"}) << "the host turned it on meanwhile";
    }
}

TEST_F(Transport, TheClientsReportsLightPlayLoopAndRecordOnEveryDevice)
{
    // The mask is 0, which governs only what the client is sent; its own reports still count.
    TransportClient client("Host", 0);
    client.Report(TRANSPORT_PLAY, 1);
    client.Report(TRANSPORT_STOP, 1);
    client.Report(TRANSPORT_LOOP, 0.5f);
    client.Report(TRANSPORT_RECORD, 0);
    client.Report(TRANSPORT_TEMPO, 120);
    // A number that is no known command is ignored, like the stop and tempo reports above, so only
    // three lights are expected.
    client.Report(99, 1);
    units.Flush();
    const std::vector<std::string> lit{"1005 1", "1006 0.5", "1007 0"};
    EXPECT_EQ(other.TakeLit(), lit);
    EXPECT_EQ(compact.TakeLit(), lit);
}

TEST_F(Transport, AReportThatIsNotANumberIsDropped)
{
    TransportClient client("Host", kAll);
    client.Report(TRANSPORT_PLAY, std::numeric_limits<float>::quiet_NaN());
    // Infinity is greater than 0: if it were let through, loop would be on and the press below
    // would send 0 instead of 1.
    client.Report(TRANSPORT_LOOP, std::numeric_limits<float>::infinity());
    units.Flush();
    EXPECT_TRUE(other.TakeLit().empty());
    // The loop state stayed off: the next press turns it on.
    Server().ProcessDeviceEvent(other, Press(QUORVEL_LOOP));
    EXPECT_EQ(client.Received(), std::vector<std::string>{"3=1"});
}

// The filter: start-up view and scroll-wheel mode -------------------------------------------

TEST_F(Transport, TheStartUpButtonRestartsTheDevicesViewAndIsConsumed)
{
    Client client;
    other.QuorvelAndView(client.get());
    ASSERT_EQ(other.GetCurrentUI(), other.InterfaceOf(*client));
    other.trace.clear();
    // Sent with value 0: the view restarts on this event whatever its value is.
    EXPECT_FALSE(Server().ProcessDeviceEvent(other, Press(QUORVEL_STARTUP_VIEW, 0)));
    // The home screen takes over, and the start-up view controls the focused client again.
    EXPECT_EQ(other.trace, (std::vector<std::string>{"deactivate", "group led 0", "activate", "group led 1"}));
    EXPECT_EQ(other.GetCurrentUI(), other.InterfaceOf(*client));
}

TEST_F(Transport, AConsumedEventNeverReachesTheCurrentInterface)
{
    Client client;
    other.Quorvel(client.get(), true);
    other.trace.clear();
    // With mode and latch off, the dial is consumed on a device that is not the compact one. Only
    // the model button, code 1009, shows up in the trace.
    other.DispatchEvent(Press(QUORVEL_DIAL, 1));
    other.DispatchEvent(Press(QUORVEL_MODEL_BUTTON, 1));
    EXPECT_EQ(other.trace, std::vector<std::string>{"event 1009"});
}

struct Step {
    bool onCompact;
    int code;
    float value;
    bool passes;                // the interface receives the event
    std::vector<int> scrolled;  // pixels per posted scroll-wheel event
};

struct WheelCase {
    const char* name;
    std::vector<Step> steps;
};

class Wheel : public Transport, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(Wheel, FollowsTheModeAndTheLatch)
{
    int n = 0;
    for (const Step& step : GetParam().steps) {
        ++n;
        MenuTest::UnitDevice& device = step.onCompact ? compact : other;
        // Mode and latch carry over from one step to the next, so the order of the steps within a
        // case matters.
        EXPECT_EQ(Server().ProcessDeviceEvent(device, Press(step.code, step.value)), step.passes) << "step " << n;
        std::vector<int> scrolled;
        // Taking the events also empties the list, so each step sees only what it posted itself.
        for (const Platform::ScrollWheelEvent& event : Platform::TakePostedScrollWheelEvents()) {
            EXPECT_EQ(event.unit, Platform::ScrollUnit::Pixel);
            EXPECT_EQ(event.wheelCount, 1);
            scrolled.push_back(event.amount);
        }
        EXPECT_EQ(scrolled, step.scrolled) << "step " << n;
    }
}

constexpr int kDial = QUORVEL_DIAL, kTouch = QUORVEL_DIAL_TOUCH, kMode = QUORVEL_SCROLL_WHEEL;

// In the mode, 2.9 scrolls by 2, while 0.7, -1e20 and NaN scroll by nothing and are consumed all
// the same. In the latch case the touch ends the mode and sets the latch, the second mode press is
// ignored, and the dial with 4 passes both times. In the last case releasing the dial leaves the
// latch on and only the mode button with 0 clears it. After that the mode can start again, and
// even the compact controller's dial scrolls by 5 instead of passing.
INSTANTIATE_TEST_SUITE_P(
    Transport, Wheel,
    ::testing::Values(
        WheelCase{"OutsideTheModeTheDialReachesOnlyTheCompactController",
                  {{false, kDial, 2, false, {}}, {true, kDial, 2, true, {}}}},
        WheelCase{"InTheModeTheDialScrollsByWholeStepsAndIsConsumed",
                  {{false, kMode, 1, false, {}},
                   {false, kDial, -3, false, {-3}},
                   {true, kDial, 0.7f, false, {}},
                   {false, kDial, 2.9f, false, {2}},
                   {false, kDial, -1e20f, false, {}},
                   {false, kDial, std::nanf(""), false, {}}}},
        WheelCase{"TheModeButtonWithZeroEndsTheMode", {{false, kMode, 1, false, {}}, {false, kMode, 0, false, {}},
                                                        {false, kDial, 4, false, {}}}},
        WheelCase{"ReleasingTheDialEndsTheModeWithoutLatching",
                  {{false, kMode, 1, false, {}}, {false, kTouch, 0, false, {}}, {false, kDial, 4, false, {}}}},
        WheelCase{"TouchingTheDialLatchesAndLetsItReachEveryInterface",
                  {{false, kMode, 1, false, {}},
                   {false, kTouch, 1, false, {}},
                   {false, kDial, 4, true, {}},
                   {false, kMode, 1, false, {}},
                   {false, kDial, 4, true, {}}}},
        WheelCase{"OnlyTheModeButtonWithZeroClearsTheLatch",
                  {{false, kTouch, 1, false, {}},
                   {false, kTouch, 0, false, {}},
                   {false, kDial, 1, true, {}},
                   {false, kMode, 0, false, {}},
                   {false, kDial, 1, false, {}},
                   {false, kMode, 1, false, {}},
                   {true, kDial, 5, false, {5}}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
