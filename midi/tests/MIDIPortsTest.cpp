// The port functions and the port classes on the in-memory MIDI service.
#include "midi/Errors.h"
#include "midi/HaldmereUSBOSX.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "platform/core/RunLoop.h"
#include "platform/midi/MemoryBackend.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Platform::MidiObjectRef;

// Several listeners can share one order list; each adds its id when it is called, which shows the
// sequence between them as well as the number of calls.
struct Listener : MIDI::IDeviceChangeNotify {
    std::vector<int>* order = nullptr;
    int id = 0;
    int calls = 0;
    void OnDeviceChangeMessage() override
    {
        ++calls;
        if (order)
            order->push_back(id);
    }
};

// Adopt takes over the reference an opened port already carries instead of adding one, so the port
// goes away with the last RefPtr.
template <class T>
RefPtr<T> Hold(T* object)
{
    return RefPtr<T>::Adopt(object);
}

// Returns the text of a GeneralError, or an empty string when the call went through. Other
// exceptions pass on and fail the test.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const GeneralError& e) {
        return e.what();
    }
    return "";
}

// Opens the layer with one listener on an in-memory service. A test that closes that listener
// opens it again before its end, so that TearDown finds the state it expects.
class MidiPorts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener)); }
    // The device list is shared by the whole process and one of the tests opens it. Closing it
    // here is harmless for the others, as closing a list that isn't open does nothing.
    void TearDown() override
    {
        MIDI::Close(&listener);
        HaldmereDeviceList::Close();
    }

    // Being a member, it exists before SetUp opens the layer and is still there when TearDown
    // closes it.
    Platform::MemoryBackend world;
    Listener listener;

};

TEST_F(MidiPorts, OpenFailsAndRegistersNothingWhenNoClientCanBeMade)
{
    // The client from SetUp has to go first; while one exists, another Open would use it and never
    // meet the failure.
    MIDI::Close(&listener);
    world.FailSessions(true);
    Listener other;
    EXPECT_FALSE(MIDI::Open("QuorvelServer", &other));
    // A listener that was registered in spite of the failed Open would be called here.
    MIDI::NotifyDeviceChange();
    EXPECT_EQ(other.calls, 0);
    world.FailSessions(false);
    EXPECT_TRUE(MIDI::Open("QuorvelServer", &listener));
}

TEST_F(MidiPorts, ListenersHearChangesInOrderAndTheLastCloseDisposesTheClient)
{
    std::vector<int> order;
    Listener second;
    listener.order = second.order = &order;
    listener.id = 1;
    second.id = 2;
    // The client's name counts only when the client is made; later calls just add a listener.
    ASSERT_TRUE(MIDI::Open("ignored once a client exists", &second));
    ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener));  // a duplicate counts twice
    world.AddSource(world.AddDevice("Synth"), "Out");

    // The service's set-up notification arrives on the run loop of the opening thread.
    world.NotifySetupChanged();
    // Posting the notification calls nobody yet. The listeners hear it only once the run loop of
    // this thread runs.
    EXPECT_TRUE(order.empty());
    Platform::RunLoop::Current().RunUntilIdle();
    // The registrations were listener, second, listener, so their ids come as 1, 2, 1.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));

    MIDI::Close(&listener);
    MIDI::Close(&second);
    // The number of raw inputs tells whether the client is alive: the one source is counted while
    // it exists, and the count falls to 0 once it is disposed.
    EXPECT_EQ(MIDI::GetNumRawMIDIInputs(), 1);  // the first registration of listener remains
    Listener stranger;
    // Closing a listener that was never registered changes nothing as long as others remain.
    MIDI::Close(&stranger);
    EXPECT_EQ(MIDI::GetNumRawMIDIInputs(), 1);
    MIDI::Close(&listener);
    EXPECT_EQ(MIDI::GetNumRawMIDIInputs(), 0);

    // A notification posted before the client went away reaches no one.
    ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener));
    world.NotifySetupChanged();
    // The notification is already waiting in the run loop at this point, so it must find out for
    // itself that its client is gone.
    MIDI::Close(&listener);
    order.clear();
    Platform::RunLoop::Current().RunUntilIdle();
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener));
}

TEST_F(MidiPorts, CloseOfAListenerNeverRegisteredDisposesTheClientWhenNoneRemains)
{
    MIDI::Close(&listener);
    // Opening without a listener still makes a client, which then exists with an empty list of
    // listeners.
    ASSERT_TRUE(MIDI::Open("MidiQuorvelClient", nullptr));
    world.AddSource(world.AddDevice("Synth"), "Out");
    EXPECT_EQ(MIDI::GetNumRawMIDIInputs(), 1);
    Listener stranger;
    // The check for an empty list follows every Close, even one that removed nothing, so a
    // stranger's Close ends this client.
    MIDI::Close(&stranger);
    EXPECT_EQ(MIDI::GetNumRawMIDIInputs(), 0);
    ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener));
}

TEST_F(MidiPorts, NamesAndTypeNames)
{
    // One row describes one endpoint and the four texts expected for it. It is added both as a
    // source and as a destination, and both directions must give the same names.
    struct Row {
        const char* behaviour;
        std::string device;  // "" for an endpoint without a device
        std::optional<std::string> model;
        std::string port;
        std::string alias, aliasWithPort, type, typeWithPort;
    };
    // The last row shows that a character, not a byte, becomes one space: after "Caf" come a
    // two-byte character, a real space and a three-byte character, which makes three spaces and
    // not six.
    const Row rows[] = {
        {"device and port", "Trovex QJ 49", "QJ 49", "Port 1", "Trovex QJ 49", "Trovex QJ 49: Port 1", "QJ 49",
         "QJ 49: Port 1"},
        {"a device without a model is typed by the port's own name", "Bare", std::nullopt, "Out", "Bare", "Bare: Out",
         "Out", "Out"},
        {"a name that begins with Roze is Glimtrove alone", "Roze Launch", "Launch Pad", "Port 1", "Glimtrove",
         "Glimtrove", "Launch Pad", "Launch Pad: Port 1"},
        {"a virtual endpoint has its own name only", "", std::nullopt, "Quorvel HUI", "Quorvel HUI", "Quorvel HUI",
         "Quorvel HUI", "Quorvel HUI"},
        {"characters outside ASCII become spaces", "Caf\xC3\xA9 \xE2\x82\xAC", std::nullopt, "P\xF0\x9F\x8E\xB9",
         "Caf   ", "Caf   : P ", "P ", "P "},
    };
    for (const Row& row : rows) {
        // A device of 0 adds an endpoint that belongs to no device, the way a virtual port
        // appears.
        const MidiObjectRef device = row.device.empty() ? 0 : world.AddDevice(row.device, row.model);
        world.AddSource(device, row.port);
        world.AddDestination(device, row.port);
    }
    ASSERT_EQ(MIDI::GetNumInputs(), int(std::size(rows)));
    ASSERT_EQ(MIDI::GetNumOutputs(), int(std::size(rows)));
    // The rows were added in order, so index i is row i among the inputs and among the outputs.
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.behaviour);
        EXPECT_EQ(MIDI::GetInputAlias(i, false), row.alias);
        EXPECT_EQ(MIDI::GetInputAlias(i, true), row.aliasWithPort);
        EXPECT_EQ(MIDI::GetInputTypeName(i, false), row.type);
        EXPECT_EQ(MIDI::GetInputTypeName(i, true), row.typeWithPort);
        EXPECT_EQ(MIDI::GetOutputAlias(i, true), row.aliasWithPort);
        EXPECT_EQ(MIDI::GetOutputTypeName(i, true), row.typeWithPort);
    }
    // A negative index gives an empty name, whereas an index past the end throws, as a later test
    // shows.
    EXPECT_EQ(MIDI::GetInputAlias(-1, true), "");
}

TEST_F(MidiPorts, LongNamesAreCutAt511Characters)
{
    world.AddSource(world.AddDevice(std::string(600, 'D')), "Port");
    // The limit applies to the finished text: the device name alone fills it, so nothing of ":
    // Port" remains.
    EXPECT_EQ(MIDI::GetInputAlias(0, true), std::string(511, 'D'));
}

TEST_F(MidiPorts, AnIndexPastTheSystemPortsNamesAUsbUnitOrNothing)
{
    world.AddSource(world.AddDevice("Synth"), "Out");
    const std::string notFound = "Device type not found for index";
    // With one system port, index 1 is the first one past the end. The error is the same whether
    // the USB list is closed, as here, or open without units, as below.
    EXPECT_EQ(ErrorOf([] { MIDI::GetInputAlias(1, true); }), notFound);
    HaldmereDeviceList::Open("/tmp");
    EXPECT_EQ(MIDI::GetNumInputs(), 1);
    EXPECT_EQ(ErrorOf([] { MIDI::OpenInput(1); }), notFound);
    // No destination was added, so output 0 is already past the system ports.
    EXPECT_EQ(ErrorOf([] { MIDI::OpenOutput(0); }), notFound);
    // Asking whether such an index is hidden gives true instead of throwing, so a menu can ask
    // about any index first.
    EXPECT_TRUE(MIDI::IsHiddenInput(1));
    EXPECT_TRUE(MIDI::IsHiddenOutput(0));
}

TEST(HaldmereDeviceList, WithoutUnitsOnTheBusTheListIsEmptyAndClosesTwice)
{
    EXPECT_EQ(HaldmereDeviceList::Get(), nullptr);
    // Open makes the shared list and returns it; until Close, Get hands out the same pointer.
    HaldmereDeviceList* list = HaldmereDeviceList::Open("/tmp/support/");
    ASSERT_EQ(HaldmereDeviceList::Get(), list);
    EXPECT_EQ(list->NumDevices(), 0);
    // With no units even index 0 is out of range, and the four calls report it with the same text.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { list->DeviceType(0); }, [&] { list->DeviceName(0); }, [&] { list->CreateOutput(0); },
             [&] { list->CreateInput(0); }})
        EXPECT_EQ(ErrorOf(call), "Device type not found for index");
    HaldmereDeviceList::Close();
    EXPECT_EQ(HaldmereDeviceList::Get(), nullptr);
    // A second Close must do nothing, which the fixture's TearDown relies on.
    HaldmereDeviceList::Close();
}

TEST(MidiHidden, PortsLeftOutOfTheMenus)
{
    // Some names are hidden only as a whole: "Glimtrove" is, "Glimtrove Pro: In" is not. For
    // others the port decides, as with port 1 and port 2 of the same keyboard. A number at the end
    // alone hides nothing, as "Some Synth 2" shows.
    const std::pair<const char*, bool> names[] = {
        {"Trovex QJ 49: Port 1", false}, {"Trovex QJ 49: Port 2", true}, {"QJ MkII 61: Port 3", true},
        {"QJ MkII 61", false},           {"Kestrum 25", true},            {"Solvane: MIDI", true},
        {"Heliotrax", true},             {"Glimtrove", true},             {"Glimtrove Pro: In", false},
        {"Glimtrove MK2", false},        {"Glimtrove Mini", false},       {"Quorvel HUI", true},
        {"Some Synth 2", false},         {"", false},
    };
    for (const auto& [name, hidden] : names)
        EXPECT_EQ(MIDI::IsHiddenPort(name), hidden) << name;
}

TEST_F(MidiPorts, HiddenPortsAreJudgedByTheirTypeNameWithPort)
{
    // The device name is the same for both sources and matches no hidden name. Only the type name,
    // built from the model, gives "Trovex QJ 49: Port 2" and so hides the first source.
    world.AddSource(world.AddDevice("Controller", "Trovex QJ 49"), "Port 2");
    world.AddSource(world.AddDevice("Controller", "Trovex QJ 49"), "Port 1");
    EXPECT_TRUE(MIDI::IsHiddenInput(0));
    EXPECT_FALSE(MIDI::IsHiddenInput(1));
    EXPECT_TRUE(MIDI::IsHiddenInput(2));  // past the system ports
}

TEST_F(MidiPorts, HandlesAndTheSameDeviceTest)
{
    // The last argument is the unique ID that the handle functions return. The sources get the
    // indices 0 to 3 in the order they are added, the destinations 0 and 1.
    const MidiObjectRef keyboard = world.AddDevice("Keyboard", std::nullopt, 501);
    world.AddSource(keyboard, "Faders", 11);
    world.AddDestination(keyboard, "Faders", 12);
    world.AddSource(keyboard, "Encoders", 13);
    world.AddSource(world.AddDevice("Other", std::nullopt, 502), "Out", 14);
    world.AddSource(0, "Virtual A", 15);
    world.AddDestination(0, "Virtual B", 16);

    EXPECT_EQ(MIDI::GetInputPortHandle(0), 11);
    EXPECT_EQ(MIDI::GetInputPortHandle(1), 13);
    EXPECT_EQ(MIDI::GetInputDeviceHandle(0), 501);
    EXPECT_EQ(MIDI::GetInputDeviceHandle(1), 501);
    EXPECT_EQ(MIDI::GetInputDeviceHandle(3), 0);  // no device
    EXPECT_EQ(MIDI::GetOutputPortHandle(0), 12);
    EXPECT_EQ(MIDI::GetOutputDeviceHandle(1), 0);
    // Unlike the name functions, the handle functions throw for a negative index, with one text
    // for inputs and another for outputs.
    EXPECT_EQ(ErrorOf([] { MIDI::GetInputPortHandle(-1); }), "Bad MIDI input device");
    EXPECT_EQ(ErrorOf([] { MIDI::GetOutputDeviceHandle(-1); }), "Bad MIDI Output device");

    auto out = Hold(MIDI::OpenOutput(0));
    EXPECT_EQ(out->GetPortHandle(), 12);
    EXPECT_EQ(out->GetDeviceHandle(), 501);
    // Inputs 0 and 1 share device 501 with the output, although their port handles 11 and 13
    // differ from its 12. Input 2 belongs to device 502.
    EXPECT_TRUE(MIDI::IsInputSameDevice(0, out.get()));
    EXPECT_TRUE(MIDI::IsInputSameDevice(1, out.get()));
    EXPECT_FALSE(MIDI::IsInputSameDevice(2, out.get()));
    EXPECT_TRUE(MIDI::IsOutputSameDevice(0, out.get()));
    EXPECT_FALSE(MIDI::IsInputSameDevice(99, out.get()));  // cannot be opened: a different device
    EXPECT_FALSE(MIDI::IsInputSameDevice(0, nullptr));

    // Two ports without a device are not one device.
    auto virtualOut = Hold(MIDI::OpenOutput(1));
    EXPECT_EQ(virtualOut->GetDeviceHandle(), 0);
    EXPECT_FALSE(MIDI::IsInputSameDevice(3, virtualOut.get()));
    // This compares a virtual output with itself and still gives false: a device handle of 0 means
    // no device and never counts as a match.
    EXPECT_FALSE(MIDI::IsOutputSameDevice(1, virtualOut.get()));
}

TEST_F(MidiPorts, PortsThatCannotBeOpenedThrow)
{
    world.AddSource(world.AddDevice("Synth"), "Out");
    world.AddDestination(world.AddDevice("Synth"), "In");
    EXPECT_EQ(ErrorOf([] { MIDI::OpenOutput(-1); }), "Bad MIDI Output device");
    EXPECT_EQ(ErrorOf([] { MIDI::OpenInput(-1); }), "Bad MIDI input device");
    // The index is valid from here on, but the service refuses to make the port; the caller sees
    // the same text as for a bad index.
    world.FailPorts(true);
    EXPECT_EQ(ErrorOf([] { MIDI::OpenOutput(0); }), "Bad MIDI Output device");
    EXPECT_EQ(ErrorOf([] { MIDI::OpenInput(0); }), "Bad MIDI input device");
    world.FailPorts(false);
    auto in = Hold(MIDI::OpenInput(0));
    // The one reference is the caller's own, taken over by Hold; nothing inside the layer keeps
    // the input alive.
    EXPECT_EQ(in->RefCount(), 1);
}

TEST_F(MidiPorts, OnlineFollowsTheDeviceAndAVirtualEndpointWhileItExists)
{
    const MidiObjectRef synth = world.AddDevice("Synth");
    const MidiObjectRef out = world.AddSource(synth, "Out");
    const MidiObjectRef virtualSource = world.AddSource(0, "Virtual");
    world.AddDestination(synth, "In");
    auto in = Hold(MIDI::OpenInput(0));
    auto fromVirtual = Hold(MIDI::OpenInput(1));
    auto toSynth = Hold(MIDI::OpenOutput(0));
    EXPECT_TRUE(in->IsOpen());
    EXPECT_TRUE(fromVirtual->IsOpen());
    EXPECT_TRUE(toSynth->IsOpen());

    // Being offline belongs to the device, so its input and its output change together, and both
    // return without being opened again.
    world.SetOffline(synth, true);
    EXPECT_FALSE(in->IsOpen());
    EXPECT_FALSE(toSynth->IsOpen());
    world.SetOffline(synth, false);
    EXPECT_TRUE(in->IsOpen());

    // Only the two sources are removed. The device itself stays, and so its output remains open.
    world.Remove(out);
    world.Remove(virtualSource);
    EXPECT_FALSE(in->IsOpen());
    EXPECT_FALSE(fromVirtual->IsOpen());
    EXPECT_TRUE(toSynth->IsOpen());
    // This was the only listener, so the client is disposed while the output object lives on. The
    // object must still answer calls: it reports itself closed and its handle as 0.
    MIDI::Close(&listener);
    EXPECT_FALSE(toSynth->IsOpen());
    EXPECT_EQ(toSynth->GetPortHandle(), 0);
    toSynth->Write(MIDI::Event{0x90, 1, 2, 0});  // goes nowhere, harmlessly
    ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener));
}

TEST_F(MidiPorts, EventsAreWrittenWithTheLengthOfTheirStatus)
{
    const MidiObjectRef in = world.AddDestination(world.AddDevice("Synth"), "In");
    auto out = Hold(MIDI::OpenOutput(0));
    out->Initialise();
    // The status decides how many bytes go out: three for 90, two for C1, whose 63 is left out,
    // and one for F6.
    EXPECT_TRUE(out->Write(MIDI::Event{0x90, 0x3C, 0x40, 5000}));
    EXPECT_TRUE(out->Write(MIDI::Event{0xC1, 0x05, 0x63, 0}));
    EXPECT_TRUE(out->Write(MIDI::Event{0xF6, 0x11, 0x22, 0}));
    // Returns true although no packet results, so true means that nothing failed and not that
    // something was sent.
    EXPECT_TRUE(out->Write(MIDI::Event{0xF4, 0x11, 0x22, 0}));  // undefined: nothing to send
    out->Flush();
    // The times go through as given; a time of 0 is handed to the service as 0 and isn't replaced
    // by the current time.
    const Platform::MidiPacketList expected = {
        {5000, {0x90, 0x3C, 0x40}}, {0, {0xC1, 0x05}}, {0, {0xF6}}};
    EXPECT_EQ(world.Captured(in), expected);
}

TEST_F(MidiPorts, InputParsesWhatTheSourceSendsOnTheSendingThread)
{
    Testing::FakeClock clock;
    const MidiObjectRef source = world.AddSource(world.AddDevice("Synth"), "Out");
    auto in = Hold(MIDI::OpenInput(0));
    // The three packets cut messages in two. The first holds a whole note and the start of a sysex
    // message, the second ends that message and begins a control change, and the third brings its
    // last byte.
    std::thread sender([&] {
        world.Inject(source, {0x90, 0x3C, 0x40, 0xF0, 0x01}, 777);
        world.Inject(source, {0x02, 0xF7, 0xB0, 0x07}, 0);  // a time of 0 is now
        world.Inject(source, {0x64}, 0);
    });
    // After the join everything is parsed and queued, so the checks need no waiting.
    sender.join();
    ASSERT_TRUE(in->Poll());
    EXPECT_EQ(in->Pop(), (MIDI::Event{0x90, 0x3C, 0x40, 777}));
    ASSERT_TRUE(in->Poll());
    const MIDI::Event control = in->Pop();
    EXPECT_EQ(control.status, 0xB0u);
    EXPECT_EQ(control.data2, 0x64);
    EXPECT_GE(control.time, 1000000000ull);  // the fake clock's time, not 0
    ASSERT_TRUE(in->PollSysex());
    EXPECT_EQ(in->PopSysex().bytes, Bytes({0xF0, 0x01, 0x02, 0xF7}));

    in = {};  // a released input hears nothing more
    world.Inject(source, {0x90, 0x3C, 0x40});
}

class MidiSysex : public MidiPorts {
protected:
    // The base class opens the layer first, because an output can only be opened once a client
    // exists.
    void SetUp() override
    {
        MidiPorts::SetUp();
        destination = world.AddDestination(world.AddDevice("Synth"), "In");
        out = Hold(MIDI::OpenOutput(0));
    }
    void TearDown() override
    {
        // The output is released while the client still exists; the base class disposes the client
        // afterwards.
        out = {};
        MidiPorts::TearDown();
    }

    // The length counts F0 and F7, so it must be at least 2. The fill must be a data byte below
    // 0x80, since the message is built byte by byte and other values would be left out or end it
    // early.
    static MIDI::Sysex Message(std::size_t length, std::uint8_t fill = 0x11)
    {
        Bytes bytes(length, fill);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        return MIDI::Sysex(bytes.data(), bytes.size());
    }

    MidiObjectRef destination = 0;
    RefPtr<MIDI::Output> out;
};

TEST_F(MidiSysex, TheLargestMessageIsSentAndALongerOneRefusedAtOnce)
{
    Testing::FakeClock clock;
    const MIDI::Sysex largest = Message(4352);
    ASSERT_EQ(largest.bytes.size(), 4352u);
    EXPECT_TRUE(out->Write(largest));
    EXPECT_EQ(world.CapturedBytes(destination), largest.bytes);

    MIDI::Sysex longer = largest;
    // Writing to bytes directly gets round the limit that Append keeps, which makes a message of
    // 4353 bytes.
    longer.bytes.insert(longer.bytes.begin() + 1, 0x22);
    // With sending held, a message that was accepted by mistake would be counted by HeldSysex
    // below.
    world.HoldSysex(true);
    EXPECT_FALSE(out->Write(longer));
    EXPECT_EQ(world.HeldSysex(), 0);
    // No sleep at all shows that the length is checked before any waiting begins.
    EXPECT_EQ(clock.Sleeps(), 0);
}

TEST_F(MidiSysex, OneMessageInFlightASecondWaitsUpTo1000ms)
{
    Testing::FakeClock clock(100 * 1000000ull);  // every read of the clock moves it 100 ms
    world.HoldSysex(true);
    EXPECT_TRUE(out->Write(Message(10, 0x01)));
    EXPECT_EQ(world.HeldSysex(), 1);
    // At 100 ms a read, the wait of 1000 ms runs out after about ten reads. The message is given
    // up then and not kept for later, as the count of 1 below shows.
    EXPECT_FALSE(out->Write(Message(10, 0x02)));  // still in flight after 1000 ms
    EXPECT_EQ(world.HeldSysex(), 1);

    ASSERT_TRUE(world.CompleteSysex());
    EXPECT_TRUE(out->Write(Message(10, 0x03)));
    ASSERT_TRUE(world.CompleteSysex());
    // The first and the third message arrive; the second, whose write returned false, must not
    // appear.
    EXPECT_EQ(world.CapturedBytes(destination), [] {
        Bytes all = Message(10, 0x01).bytes;
        const Bytes third = Message(10, 0x03).bytes;
        all.insert(all.end(), third.begin(), third.end());
        return all;
    }());
}

TEST_F(MidiSysex, ACompletionOnAnotherThreadLetsAWaitingWriteThrough)
{
    Testing::FakeClock clock;  // time stands still: only the completion can end the wait
    world.HoldSysex(true);
    ASSERT_TRUE(out->Write(Message(8, 0x01)));
    std::thread completer([&] {
        // CompleteSysex returns false while there is nothing to complete, so the thread keeps
        // trying until the first message is done.
        while (!world.CompleteSysex())
            std::this_thread::yield();
    });
    // From here on new messages go straight out. The first one was already held and still needs
    // its completion, so the write below has to wait for it.
    world.HoldSysex(false);
    EXPECT_TRUE(out->Write(Message(8, 0x02)));  // waits until the other thread completes the first
    completer.join();
    EXPECT_EQ(world.HeldSysex(), 0);
    EXPECT_EQ(world.CapturedBytes(destination).size(), 16u);
}

TEST_F(MidiSysex, ARefusedSendGivesTheLockBackAtOnce)
{
    Testing::FakeClock clock(100 * 1000000ull);
    world.RefuseSysex(true);
    EXPECT_FALSE(out->Write(Message(8)));
    world.RefuseSysex(false);
    // Had the refused send kept the lock, no completion would ever come to free it and this write
    // would run into its time limit.
    EXPECT_TRUE(out->Write(Message(8)));  // after 1000 ms it would be false
    EXPECT_EQ(world.CapturedBytes(destination), Message(8).bytes);
}

TEST_F(MidiSysex, AMessageInFlightOutlivesItsOutput)
{
    Testing::FakeClock clock(100 * 1000000ull);
    world.HoldSysex(true);
    ASSERT_TRUE(out->Write(Message(300, 0x33)));
    out = {};  // waits 2000 ms for the message, then goes
    // The service still reads the buffer and completes the message afterwards.
    ASSERT_TRUE(world.CompleteSysex());
    // The buffer has to belong to something that lives until the completion, as the output that
    // sent it is gone by now.
    EXPECT_EQ(world.CapturedBytes(destination), Message(300, 0x33).bytes);
}

TEST_F(MidiSysex, AnEmptyMessageIsRefused)
{
    // A default message has neither F0 nor F7; it is refused before anything reaches the service.
    EXPECT_FALSE(out->Write(MIDI::Sysex()));
    EXPECT_TRUE(world.Captured(destination).empty());
}

} // namespace
