/*
 * Feeds raw MIDI bytes to an input that has no port and compares the events and sysex messages
 * that come out. A table of byte sequences runs twice, once as whole packets and once byte by
 * byte, which shows that the parser carries its state from one packet to the next. The other tests
 * cover the size limit and completion of a sysex message, callbacks in place of the queues,
 * purging, and when queued input wakes the thread that drains it.
 */
#include "midi/MIDIInput.h"
#include "platform/core/WakeSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Supplies just what the abstract input needs in order to be created; the bytes come straight from
// the tests through ProcessPacket.
class TestInput : public MIDI::Input {
public:
    int GetPortHandle() const override { return 0; }
    int GetDeviceHandle() const override { return 0; }
    bool IsOpen() const override { return true; }
};

struct Parsed {
    std::vector<MIDI::Event> events;
    std::vector<Bytes> sysex;
};

// Events and sysex messages wait in separate queues, so the result keeps the order within each
// kind but not between the two. Polling before each pop matters, because popping an empty queue
// yields a null value instead of an error.
Parsed Drain(MIDI::Input& input)
{
    Parsed out;
    while (input.Poll())
        out.events.push_back(input.Pop());
    while (input.PollSysex())
        out.sysex.push_back(input.PopSysex().bytes);
    return out;
}

// The table tests send every packet with this time and Ev puts it into the expected events, so
// comparing whole events checks the time as well.
constexpr std::uint64_t kTime = 7000;

MIDI::Event Ev(std::uint32_t status, int d1 = 0, int d2 = 0)
{
    return {status, d1, d2, kTime};
}

struct Case {
    // Also becomes the name of the test, so it must stay unique once its punctuation and spaces
    // are replaced.
    const char* behaviour;
    Bytes bytes;
    std::vector<MIDI::Event> events;
    std::vector<Bytes> sysex;
};

// A row gives the input bytes, then the expected events, then the expected sysex messages. In the
// first row 3C 00 follows a complete note; under running status it would be a second note, but
// here it is dropped as stray data. In the third row the note ends the open sysex message, so the
// 02 F7 after it has nothing left to complete.
const Case kCases[] = {
    {"a note makes one event and there is no running status", {0x90, 0x3C, 0x40, 0x3C, 0x00}, {Ev(0x90, 0x3C, 0x40)}, {}},
    {"a real-time byte inside sysex comes out at once and the message goes on",
     {0xF0, 0x01, 0xF8, 0x02, 0xF7}, {Ev(0xF8)}, {{0xF0, 0x01, 0x02, 0xF7}}},
    {"a channel message inside sysex is read and drops the unfinished message",
     {0xF0, 0x01, 0x90, 0x3C, 0x40, 0x02, 0xF7}, {Ev(0x90, 0x3C, 0x40)}, {}},
    {"a system common status inside sysex drops it too", {0xF0, 0x01, 0xF2, 0x01, 0x02, 0x03, 0xF7},
     {Ev(0xF2, 0x01, 0x02)}, {}},
    {"a new status abandons an incomplete message", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {Ev(0xB0, 0x07, 0x64)}, {}},
    {"a real-time byte abandons an incomplete message", {0x90, 0x3C, 0xF8, 0x40}, {Ev(0xF8)}, {}},
    {"F7 alone and stray data bytes make nothing", {0xF7, 0x01, 0x02, 0x7F}, {}, {}},
    {"a second F0 inside a message drops it and starts anew", {0xF0, 0x01, 0xF0, 0x02, 0xF7}, {}, {{0xF0, 0x02, 0xF7}}},
    {"stray bytes of an unfinished message leave the reply after them whole",
     {0xF0, 0x00, 0x21, 0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7}, {}, {{0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7}}},
    {"a program change carries one data byte", {0xC0, 0x05}, {Ev(0xC0, 0x05)}, {}},
    {"a song position carries two data bytes and a tune request none",
     {0xF2, 0x01, 0x02, 0xF6}, {Ev(0xF2, 0x01, 0x02), Ev(0xF6)}, {}},
    {"two sysex messages in a row", {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}, {}, {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}},
    // The undefined status bytes reset the reader: what follows them is not a message.
    {"F4 and its data bytes make nothing", {0xF4, 0x01, 0x02, 0x03}, {}, {}},
    {"F5 abandons a message and the parser stays in step",
     {0x90, 0x3C, 0xF5, 0x40, 0x90, 0x3C, 0x40}, {Ev(0x90, 0x3C, 0x40)}, {}},
    {"F9 between messages changes nothing", {0xB0, 0x07, 0x64, 0xF9, 0x7F, 0xB0, 0x07, 0x01},
     {Ev(0xB0, 0x07, 0x64), Ev(0xB0, 0x07, 0x01)}, {}},
    {"FD inside sysex leaves the message open", {0xF0, 0x01, 0xFD, 0x02, 0xF7}, {}, {{0xF0, 0x01, 0x02, 0xF7}}},
};

class Parser : public ::testing::TestWithParam<Case> {};

TEST_P(Parser, WholePacket)
{
    const Case& c = GetParam();
    TestInput input;
    input.ProcessPacket(c.bytes.data(), int(c.bytes.size()), kTime);
    const Parsed parsed = Drain(input);
    EXPECT_EQ(parsed.events, c.events);
    EXPECT_EQ(parsed.sysex, c.sysex);
}

// An unfinished message has to survive the end of a packet: a note arrives here as three packets
// and must still give one event.
TEST_P(Parser, OneByteAPacketGivesTheSame)
{
    const Case& c = GetParam();
    TestInput input;
    // The pointer leads to the loop's own copy of the byte, so the input has to take the byte in
    // before the call returns.
    for (std::uint8_t b : c.bytes)
        input.ProcessPacket(&b, 1, kTime);
    const Parsed parsed = Drain(input);
    EXPECT_EQ(parsed.events, c.events);
    EXPECT_EQ(parsed.sysex, c.sysex);
}

INSTANTIATE_TEST_SUITE_P(Cases, Parser, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in these names. The cast is needed
    // because isalnum is undefined for negative char values.
    for (const char* p = info.param.behaviour; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The length includes the F0 and the F7, so n must be at least 2.
Bytes SysexOfLength(std::size_t n)
{
    Bytes bytes(n, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

TEST(Sysex, AssemblyKeepsTheLargestMessageAndDropsALongerOne)
{
    TestInput input;
    // The limit counts the framing bytes too: a message of exactly kMaxBytes from F0 to F7 is
    // still kept.
    const Bytes largest = SysexOfLength(MIDI::Sysex::kMaxBytes);
    input.ProcessPacket(largest.data(), int(largest.size()), kTime);
    ASSERT_TRUE(input.PollSysex());
    EXPECT_EQ(input.PopSysex().bytes, largest);

    // One byte more: dropped with a diagnostic line, and the stream after it is read again.
    const Bytes longer = SysexOfLength(MIDI::Sysex::kMaxBytes + 1);
    testing::internal::CaptureStdout();
    input.ProcessPacket(longer.data(), int(longer.size()), kTime);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(input.PollSysex());
    EXPECT_EQ(printed, "sysex longer than 4352 bytes dropped\n");
    // A note and a short sysex message in one packet show that neither the dropped bytes nor their
    // final F7 leave the parser in the middle of something.
    const Bytes after = {0x90, 0x3C, 0x40, 0xF0, 0x05, 0xF7};
    input.ProcessPacket(after.data(), int(after.size()), kTime);
    const Parsed parsed = Drain(input);
    EXPECT_EQ(parsed.events, std::vector<MIDI::Event>{Ev(0x90, 0x3C, 0x40)});
    EXPECT_EQ(parsed.sysex, std::vector<Bytes>{Bytes({0xF0, 0x05, 0xF7})});
}

TEST(Sysex, AnF0WithoutF7DoesNotGrowWithoutBound)
{
    MIDI::Sysex message;
    testing::internal::CaptureStdout();
    message.Append(0xF0);
    for (int i = 0; i < 100000; ++i)
        message.Append(0x22);
    // The text is thrown away, but the capture has to be ended, since GoogleTest allows only one
    // at a time.
    testing::internal::GetCapturedStdout();
    // A vector that grows by doubling may hold more room than it uses, hence twice the limit and
    // not the limit itself.
    EXPECT_LE(message.bytes.capacity(), 2 * MIDI::Sysex::kMaxBytes);
    EXPECT_FALSE(message.assembling);
}

TEST(Sysex, AppendReportsCompletionOnlyAtF7)
{
    MIDI::Sysex message;
    EXPECT_FALSE(message.Append(0x01));  // ignored outside a message
    EXPECT_FALSE(message.Append(0xF0));
    EXPECT_TRUE(message.assembling);
    EXPECT_FALSE(message.Append(0x01));
    testing::internal::CaptureStdout();
    // A status byte inside a message is reported and left out, but the message stays open: the F7
    // below completes it as F0 01 F7.
    EXPECT_FALSE(message.Append(0x90));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "writing invalid sysex: 0x90\n");
    EXPECT_TRUE(message.Append(0xF7));
    EXPECT_FALSE(message.assembling);
    EXPECT_EQ(message.bytes, Bytes({0xF0, 0x01, 0xF7}));
    // The message is already closed, so another F7 completes nothing and isn't appended.
    EXPECT_FALSE(message.Append(0xF7));
}

TEST(Sysex, BuiltFromBytesStopsAtTheFirstF7)
{
    // The 55 before F0 is ignored as lying outside a message, and the 42 after F7 is never taken
    // in.
    const std::uint8_t identity[] = {0x55, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0x42};
    const MIDI::Sysex message(identity);
    EXPECT_EQ(message.bytes, Bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    EXPECT_FALSE(message.assembling);
}

TEST(Input, EventsCarryThePacketTimeAndCallbacksTakeThePlaceOfTheQueues)
{
    TestInput input;
    const Bytes note = {0x90, 0x3C, 0x40};
    input.ProcessPacket(note.data(), 3, 123);
    ASSERT_TRUE(input.Poll());
    EXPECT_EQ(input.Pop().time, 123u);

    // The callbacks capture nothing and can reach these vectors only because they are static.
    static std::vector<MIDI::Event> heard;
    static std::vector<Bytes> heardSysex;
    int user = 0;
    input.SetEventCallback([](const MIDI::Event& e, void* u) {
        EXPECT_NE(u, nullptr);
        heard.push_back(e);
    }, &user);
    // The user pointer is optional: it is handed to the callback as given, and this one makes no
    // use of it.
    input.SetSysexCallback([](const MIDI::Sysex& s, void*) { heardSysex.push_back(s.bytes); }, nullptr);
    const Bytes both = {0x80, 0x3C, 0x00, 0xF0, 0x01, 0xF7};
    input.ProcessPacket(both.data(), int(both.size()), 5);
    EXPECT_FALSE(input.Poll());
    EXPECT_FALSE(input.PollSysex());
    EXPECT_EQ(heard, (std::vector<MIDI::Event>{MIDI::Event{0x80, 0x3C, 0x00, 5}}));
    EXPECT_EQ(heardSysex, std::vector<Bytes>{Bytes({0xF0, 0x01, 0xF7})});
}

TEST(Input, PurgeDropsWaitingSysexAndAnEmptyPopIsNull)
{
    TestInput input;
    const Bytes two = {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7};
    input.ProcessPacket(two.data(), int(two.size()), 1);
    EXPECT_TRUE(input.PollSysex());
    input.PurgeSysex();
    EXPECT_FALSE(input.PollSysex());
    EXPECT_TRUE(input.PopSysex().bytes.empty());
    // An event with all its fields at their defaults stands for nothing to pop, so a caller who
    // skips Poll must be ready for it.
    EXPECT_EQ(input.Pop(), MIDI::Event{});
}

// Queued input wakes the thread that drains the queues, unless that thread queued it
// itself (it drains them before it waits again) or is awake with its input step ahead.
TEST(Input, QueuedInputRaisesTheWorkSignalExceptOnTheThreadThatDrainsTheQueues)
{
    // One signal serves the whole process, so it is cleared at the start of every case; a raise
    // left over from earlier would pass for a result.
    Platform::WakeSignal& work = Platform::WakeSignal::Work();
    const Bytes both = {0x90, 0x3C, 0x40, 0xF0, 0x01, 0xF7};
    const struct {
        bool drainer;
        bool inputStepAhead;
        bool raised;
        const char* what;
    } cases[] = {
        {false, false, true, "queued elsewhere"},
        {true, false, false, "queued by the draining thread"},
        {false, true, false, "queued elsewhere before the input step"},
    };
    for (const auto& c : cases) {
        TestInput input;
        work.Clear();
        if (c.inputStepAhead)
            work.InputStepAhead();
        // A new thread for each case keeps the drainer's mark off the test's own thread, and the
        // join makes sure that the input is queued before the signal is read.
        std::thread([&] {
            if (c.drainer)
                MIDI::Input::QueuesDrainedByThisThread();
            input.ProcessPacket(both.data(), int(both.size()), 1);
        }).join();
        work.InputStepBegins();
        // Clear returns whether the signal had been raised, so this reads the result and resets it
        // in one step.
        EXPECT_EQ(work.Clear(), c.raised) << c.what;
        // The signal only decides about waking. The event and the message are queued in all three
        // cases, even when nobody is woken.
        const Parsed parsed = Drain(input);
        EXPECT_EQ(parsed.events.size(), 1u);
        EXPECT_EQ(parsed.sysex.size(), 1u);
    }
}

} // namespace
