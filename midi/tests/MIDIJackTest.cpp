// The MIDI layer on a private JACK server, with another client playing a controller.
#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "platform/core/HostTime.h"
#include "platform/core/RunLoop.h"
#include "platform/midi/JackBackend.h"
#include "testing/JackPeer.h"
#include "testing/JackServer.h"
#include "testing/RunLoopUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Platform::JackBackend;



struct Listener : MIDI::IDeviceChangeNotify {
    int calls = 0;
    void OnDeviceChangeMessage() override { ++calls; }
};

template <class T>
RefPtr<T> Hold(T* object)
{
    return RefPtr<T>::Adopt(object);
}

// The index of the port with this alias (with its port name), or -1.
int InputNamed(const std::string& alias)
{
    for (int i = 0; i < MIDI::GetNumInputs(); ++i)
        if (MIDI::GetInputAlias(i, true) == alias)
            return i;
    return -1;
}

int OutputNamed(const std::string& alias)
{
    for (int i = 0; i < MIDI::GetNumOutputs(); ++i)
        if (MIDI::GetOutputAlias(i, true) == alias)
            return i;
    return -1;
}

// The host clock, but the next read on the thread that armed it first loses the
// processor for a while, as a thread preempted between two clock reads would.
class PreemptingClock : public Platform::IClock {
public:
    explicit PreemptingClock(std::chrono::milliseconds stall) : stall(stall) {}
    void Arm() { armed.store(std::this_thread::get_id()); }
    std::uint64_t NowNanos() override
    {
        std::thread::id self = std::this_thread::get_id();
        if (armed.compare_exchange_strong(self, std::thread::id()))
            std::this_thread::sleep_for(stall);
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
    }
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    const std::chrono::milliseconds stall;
    std::atomic<std::thread::id> armed{};
};

class MidiOnJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running());
        ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener));
        ASSERT_TRUE(controller.Valid());
        // Port names as a controller would show them: "Port 1" in both directions.
        ASSERT_TRUE(controller.AddOutput("capture_1"));
        ASSERT_TRUE(controller.AddInput("playback_1"));
        ASSERT_TRUE(controller.SetPortProperty("capture_1", JackBackend::kPrettyNameKey, "Port 1"));
        ASSERT_TRUE(controller.SetPortProperty("playback_1", JackBackend::kPrettyNameKey, "Port 1"));
        ASSERT_TRUE(controller.SetClientProperty(JackBackend::kModelKey, "QJ 49"));
        ASSERT_TRUE(Testing::RunLoopUntil([] { return InputNamed("Controller: Port 1") >= 0 && OutputNamed("Controller: Port 1") >= 0; }));
    }
    void TearDown() override { MIDI::Close(&listener); }

    // Step: the input the layer opened on the controller's port is connected in the
    // cycle JACK runs now, so that what the controller writes next reaches it (a moment
    // more on PipeWire's JACK, which links some cycles after it counts the connection).
    void ExpectCarried(const std::string& port)
    {
        ASSERT_TRUE(Testing::RunLoopUntil([&] { return controller.Connected(port); }));
        Testing::RunLoopFor(50);
    }

    Testing::JackServer server;
    Listener listener;
    Testing::JackPeer controller{"Controller"};
};

TEST(MidiOnJackWithoutServer, OpenWaitsAndTheLayerHasNoPorts)
{
    Testing::JackServer server;
    server.Stop();
    Listener listener;
    // The layer opens and waits for a server (platform/midi/tests/JackBackendTest.cpp).
    EXPECT_TRUE(MIDI::Open("QuorvelServer", &listener));
    EXPECT_EQ(MIDI::GetNumInputs(), 0);
    EXPECT_EQ(MIDI::GetNumOutputs(), 0);
    MIDI::Close(&listener);
}

TEST_F(MidiOnJack, ThePortsOfAnotherClientAreListedWithTheirNames)
{
    const int in = InputNamed("Controller: Port 1");
    EXPECT_EQ(MIDI::GetInputAlias(in, false), "Controller");
    EXPECT_EQ(MIDI::GetInputTypeName(in, true), "QJ 49: Port 1");
    EXPECT_EQ(MIDI::GetInputPortHandle(in), JackBackend::UniqueIDForName("Controller:capture_1"));
    const int out = OutputNamed("Controller: Port 1");
    EXPECT_EQ(MIDI::GetOutputDeviceHandle(out), MIDI::GetInputDeviceHandle(in));
    auto output = Hold(MIDI::OpenOutput(out));
    EXPECT_TRUE(MIDI::IsInputSameDevice(in, output.get()));
    EXPECT_TRUE(output->IsOpen());
}

TEST_F(MidiOnJack, PortsThatComeAndGoAreHeardThroughTheSetupNotification)
{
    const int inputs = MIDI::GetNumInputs();
    const int before = listener.calls;
    ASSERT_TRUE(controller.AddOutput("capture_2"));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return listener.calls > before && MIDI::GetNumInputs() == inputs + 1; }));
    EXPECT_GE(InputNamed("Controller: capture_2"), 0);

    const int after = listener.calls;
    controller.RemovePort("capture_2");
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return listener.calls > after && MIDI::GetNumInputs() == inputs; }));
    EXPECT_LT(InputNamed("Controller: capture_2"), 0);
}

TEST_F(MidiOnJack, ShortAndSysexMessagesBothWaysWithTimeStamps)
{
    auto in = Hold(MIDI::OpenInput(InputNamed("Controller: Port 1")));
    auto out = Hold(MIDI::OpenOutput(OutputNamed("Controller: Port 1")));
    out->Initialise();
    ASSERT_NO_FATAL_FAILURE(ExpectCarried("capture_1"));

    // From the controller: parsed into the input's queues on the read thread.
    const std::uint64_t sent = MIDI::GetTimestamp();
    Bytes sysex(600, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    ASSERT_TRUE(controller.Write("capture_1", {0x90, 0x3C, 0x40}));
    ASSERT_TRUE(controller.Write("capture_1", sysex));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return in->Poll() && in->PollSysex(); }));
    const std::uint64_t heard = MIDI::GetTimestamp();
    const MIDI::Event note = in->Pop();
    EXPECT_EQ(note.status, 0x90u);
    EXPECT_EQ(note.data1, 0x3C);
    EXPECT_EQ(note.data2, 0x40);
    // The frame's time on the host clock; JACK's frame clock runs behind on a loaded machine.
    EXPECT_GE(note.time + 250000000, sent);
    EXPECT_LE(note.time, heard + 10000000);
    EXPECT_EQ(in->PopSysex().bytes, sysex);

    // To the controller: the event at its time, then the largest message.
    const std::uint64_t at = MIDI::GetTimestamp() + 30000000;
    EXPECT_TRUE(out->Write(MIDI::Event{0xB0, 0x07, 0x64, at}));
    auto received = controller.Received(1, 5000);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, Bytes({0xB0, 0x07, 0x64}));
    // Not before its time (sent at once it would come 30 ms early); after it by up to what
    // a loaded machine delays JACK's cycles, as for the input above.
    EXPECT_GE(received[0].frameNanos + 12000000, at);
    EXPECT_LE(received[0].frameNanos, at + 250000000);

    MIDI::Sysex largest;
    largest.bytes.assign(4352, 0x22);
    largest.bytes.front() = 0xF0;
    largest.bytes.back() = 0xF7;
    EXPECT_TRUE(out->Write(largest));
    EXPECT_TRUE(out->Write(largest));  // waits for the first to go out
    received = controller.Received(3, 5000);
    Bytes bytes;
    for (std::size_t i = 1; i < received.size(); ++i)
        bytes.insert(bytes.end(), received[i].bytes.begin(), received[i].bytes.end());
    Bytes twice = largest.bytes;
    twice.insert(twice.end(), largest.bytes.begin(), largest.bytes.end());
    EXPECT_EQ(bytes, twice);
}

// The writing thread loses the processor while it turns the event's time into JACK's:
// the event still goes out at its time, not as much early as the thread was held. The
// hold is far longer than what a loaded machine's JACK cycles move an event by either
// way (the allowance below), so that the one never passes for the other.
TEST_F(MidiOnJack, AnEventsTimeHoldsWhenTheWritingThreadIsPreempted)
{
    auto out = Hold(MIDI::OpenOutput(OutputNamed("Controller: Port 1")));
    out->Initialise();
    Testing::RunLoopFor(50);
    // For the one write only (the clock outlives every thread that may read it meanwhile).
    static PreemptingClock clock(std::chrono::milliseconds(100));
    const std::uint64_t at = MIDI::GetTimestamp() + 250000000;
    Platform::SetClock(&clock);
    clock.Arm();
    const bool written = out->Write(MIDI::Event{0xB0, 0x07, 0x64, at});
    Platform::SetClock(nullptr);
    EXPECT_TRUE(written);
    const auto received = controller.Received(1, 5000);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_GE(received[0].frameNanos + 25000000, at) << "early by " << (at - received[0].frameNanos) / 1000000 << " ms";
    EXPECT_LE(received[0].frameNanos, at + 250000000);
}

TEST_F(MidiOnJack, APortThatReturnsIsOpenedAgain)
{
    auto in = Hold(MIDI::OpenInput(InputNamed("Controller: Port 1")));
    EXPECT_TRUE(in->IsOpen());
    controller.RemovePort("capture_1");
    ASSERT_TRUE(Testing::RunLoopUntil([] { return InputNamed("Controller: Port 1") < 0; }));
    EXPECT_FALSE(in->IsOpen());  // the device list would take it for a lost device

    ASSERT_TRUE(controller.AddOutput("capture_1"));
    ASSERT_TRUE(controller.SetPortProperty("capture_1", JackBackend::kPrettyNameKey, "Port 1"));
    ASSERT_TRUE(Testing::RunLoopUntil([] { return InputNamed("Controller: Port 1") >= 0; }));
    EXPECT_FALSE(in->IsOpen());  // the old object stays closed: its connection went with the port
    in = Hold(MIDI::OpenInput(InputNamed("Controller: Port 1")));
    EXPECT_TRUE(in->IsOpen());
    ASSERT_NO_FATAL_FAILURE(ExpectCarried("capture_1"));
    ASSERT_TRUE(controller.Write("capture_1", {0xC0, 0x05}));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return in->Poll(); }));
    const MIDI::Event program = in->Pop();
    EXPECT_EQ(program.status, 0xC0u);
    EXPECT_EQ(program.data1, 0x05);
}

} // namespace
