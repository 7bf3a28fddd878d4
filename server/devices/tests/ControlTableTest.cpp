// The event record, the relative-encoder rule and the conventions every control table
// builds its events with.
#include "midi/LocalQueue.h"
#include "server/devices/MIDIControlTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Exposes the builders of the conventions.
struct Conventions : MIDIControlTable {
    // Both overrides return empty events because the tests never translate anything. They call the
    // builders through the class name, without an object, and the using-declarations below bring
    // those names into a struct, where access is public by default.
    MIDI::Event Translate(const QuorvelEvent&) const override { return {}; }
    QuorvelEvent Translate(const MIDI::Event&) const override { return {}; }
    using MIDIControlTable::Absolute;
    using MIDIControlTable::Message;
    using MIDIControlTable::Raw;
    using MIDIControlTable::Touch;
    using MIDIControlTable::Unused;
};

} // namespace

TEST(QuorvelEvent, TheNullEventIsTheDefaultAndWhatAnEmptyQueueYields)
{
    const QuorvelEvent null = QuorvelEvent::Null();
    // The fields read code, value, kind, time, so null is code 0x1001 with value 0, kind 2 and
    // time 0.
    EXPECT_EQ(null, (QuorvelEvent{0x1001, 0.0f, 2, 0}));
    EXPECT_EQ(QuorvelEvent{}, null);
    EXPECT_TRUE(null.IsNull());
    LocalQueue<QuorvelEvent> queue;
    EXPECT_EQ(queue.Pop(), null);
}

TEST(QuorvelEvent, SpecialCodesKeepTheirNumbers)
{
    EXPECT_EQ(QUORVEL_REWIND, 0x1002);
    EXPECT_EQ(QUORVEL_TEMPO, 0x1008);
    EXPECT_EQ(QUORVEL_VIEW, 0x1010);
    EXPECT_EQ(QUORVEL_GROUP_MIXER, 0x1014);
    EXPECT_EQ(QUORVEL_DIAL, 0x101A);
    EXPECT_EQ(QUORVEL_CLOSING, 0x101C);
    EXPECT_EQ(QUORVEL_KEYBOARD_AFTERTOUCH, 0x1021);
    EXPECT_EQ(QUORVEL_HINT_6, 0x1025);
    // 0xFFF still counts as a control index, while 0x1010, one of the special codes above 0x1000,
    // does not.
    EXPECT_TRUE((QuorvelEvent{0xFFF}).IsControl());
    EXPECT_FALSE((QuorvelEvent{QUORVEL_VIEW}).IsControl());
}

TEST(ControlTable, EncoderValueFollowsSignAndAcceleration)
{
    // Bit 6 of the byte is the sign and the low six bits are the magnitude. Setting 0 gives one
    // step whatever the magnitude, 1 halves it without letting a nonzero magnitude drop to 0, and
    // 2 passes it whole. So 0x45, the sign bit plus 5, gives -1, -2 and -5.
    struct Case {
        int v;
        float accel0, accel1, accel2;
    } cases[] = {
        {0x01, 1, 1, 1},       // one step under every setting
        {0x02, 1, 1, 2},
        {0x03, 1, 1, 3},
        {0x04, 1, 2, 4},
        {0x3F, 1, 31, 63},
        {0x41, -1, -1, -1},
        {0x45, -1, -2, -5},
        {0x7F, -1, -31, -63},
        {0x00, 1, 0, 0},       // no magnitude: a step of 0 unless every message is one step
        {0x40, -1, -0.0f, -0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MIDIControlTable::EncoderValue(c.v, 0), c.accel0) << std::hex << c.v;
        EXPECT_EQ(MIDIControlTable::EncoderValue(c.v, 1), c.accel1) << std::hex << c.v;
        EXPECT_EQ(MIDIControlTable::EncoderValue(c.v, 2), c.accel2) << std::hex << c.v;
        // Any setting other than 0 and 1 behaves as 2.
        EXPECT_EQ(MIDIControlTable::EncoderValue(c.v, 7), c.accel2) << std::hex << c.v;
    }
    // Negative zero compares equal to zero, so the table cannot tell them apart and the sign bit
    // is checked by itself.
    EXPECT_TRUE(std::signbit(MIDIControlTable::EncoderValue(0x40, 1)));
}

TEST(ControlTable, DataBytesAreTruncatedTowardZeroAndKeptWithinSevenBits)
{
    // NaN and infinity have no integer value and casting them is undefined in C++, so these rows
    // need the range check to come before the conversion.
    struct Case {
        float value;
        int byte;
    } cases[] = {
        {0.0f, 0},       {0.99f, 0},   {1.0f, 1},   {64.7f, 64},  {127.0f, 127},
        {127.5f, 127},   {128.0f, 127}, {1e9f, 127}, {-0.5f, 0},   {-3.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MIDIControlTable::DataByte(c.value), c.byte) << c.value;
}

TEST(ControlTable, BuildersFollowTheConventionsOfEveryTable)
{
    // The data byte 100 differs from the values passed below, which shows that a builder takes its
    // value from the argument: 127 gives 1.0 here, not 100 / 127. From this message the expected
    // events carry the time.
    const MIDI::Event cc{0xB0, 7, 100, 123456789};
    struct Case {
        const char* rule;
        QuorvelEvent made, expected;
    } cases[] = {
        {"unused input is the null event with its time", Conventions::Unused(cc), {0x1001, 0.0f, 2, 123456789}},
        {"an absolute control is data / 127, kind 2", Conventions::Absolute(3, 127, cc), {3, 1.0f, 2, 123456789}},
        {"a 14-bit control divides by its own scale", Conventions::Absolute(3, 8192, cc, 16383.0f),
         {3, 8192.0f / 16383.0f, 2, 123456789}},
        {"a raw button passes its byte undivided", Conventions::Raw(QUORVEL_LEARN, 127, cc),
         {QUORVEL_LEARN, 127.0f, 2, 123456789}},
        {"a touch sensor gives its raw value, kind 0", Conventions::Touch(9, 0x7F, cc), {9, 127.0f, 0, 123456789}},
    };
    // Relative reads the application's acceleration setting: the device tests cover it.
    for (const Case& c : cases)
        EXPECT_EQ(c.made, c.expected) << c.rule;
}

TEST(ControlTable, OutgoingMessagesCarryTheValueAsAClampedDataByte)
{
    EXPECT_EQ(Conventions::Message(0xB0, 5, 99.9f), (MIDI::Event{0xB0, 5, 99, 0}));
    EXPECT_EQ(Conventions::Message(0xB0, 5, 300.0f), (MIDI::Event{0xB0, 5, 127, 0}));
    // The first data byte is limited as well: 200 becomes 127, and the value -1 becomes 0. MIDI
    // reserves the top bit for status bytes, so a data byte may not exceed 127.
    EXPECT_EQ(Conventions::Message(0x90, 200, -1.0f), (MIDI::Event{0x90, 127, 0, 0}));
}
