// The QJ family's message builder and the reader of its online reply.
#include "server/devices/QJSysex.h"

#include "testing/MidiTestPorts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps each message as hex text, so a test compares a whole message as one string.
struct Recorder : ISysexTransmitter {
    std::vector<std::string> sent;
    void SendSysex(const MIDI::Sysex& message) override { sent.push_back(Testing::Hex(message.bytes)); }
};

const std::string kMaker = Testing::Hex({MAKER_ID[0], MAKER_ID[1], MAKER_ID[2]});

// Takes the length from the vector, so the replies of 12, 14 and 0 bytes reach the reader exactly
// as listed.
MIDI::Sysex Message(const std::vector<std::uint8_t>& bytes)
{
    return MIDI::Sysex(bytes.data(), bytes.size());
}

} // namespace

// The header is ten bytes: F0, three maker bytes, then 03 03 30 00 02 00. Append adds bytes in
// call order, and the closing F7 has to come from the caller, because Send does not supply it.
TEST(QJSysex, BuildsTheFamilyHeaderAndSendsThroughItsTransmitter)
{
    Recorder recorder;
    QJSysex message(recorder);
    EXPECT_EQ(message.message.bytes.size(), QJSysex::HEADER_SIZE);
    message.Append({0x02, 0x01});
    message.Append({0xF7});
    message.Send();
    ASSERT_EQ(recorder.sent.size(), 1u);
    EXPECT_EQ(recorder.sent[0], "F0 " + kMaker + " 03 03 30 00 02 00 02 01 F7");
}

TEST(QJSysex, ManufacturerBytesAreDataBytes)
{
    // Inside a system exclusive message a byte of 0x80 or more would be read as a status byte.
    for (std::uint8_t b : MAKER_ID)
        EXPECT_LT(b, 0x80);
}

TEST(QJOnlineMessage, ReadsOnlyWellFormedRepliesOfTheMaker)
{
    const std::uint8_t m0 = MAKER_ID[0], m1 = MAKER_ID[1], m2 = MAKER_ID[2];
    // A valid reply has 13 bytes: F0 at 0, the maker at 1 to 3, 02 at 8, 01 at 10, the state at 11
    // and F7 at 12.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool valid, online;
    } cases[] = {
        {"online", {0xF0, m0, m1, m2, 9, 9, 9, 9, 0x02, 9, 0x01, 0x01, 0xF7}, true, true},
        {"offline", {0xF0, m0, m1, m2, 9, 9, 9, 9, 0x02, 9, 0x01, 0x00, 0xF7}, true, false},
        {"any other state byte is offline", {0xF0, m0, m1, m2, 0, 0, 0, 0, 0x02, 0, 0x01, 0x7F, 0xF7}, true, false},
        {"unexamined bytes may be anything", {0xF0, m0, m1, m2, 0x7F, 1, 2, 3, 0x02, 0x55, 0x01, 0x01, 0xF7}, true, true},
        {"byte 8 must be 02", {0xF0, m0, m1, m2, 0, 0, 0, 0, 0x03, 0, 0x01, 0x01, 0xF7}, false, false},
        {"byte 10 must be 01", {0xF0, m0, m1, m2, 0, 0, 0, 0, 0x02, 0, 0x00, 0x01, 0xF7}, false, false},
        {"another maker", {0xF0, m0, m1, 0x7F & ~m2, 0, 0, 0, 0, 0x02, 0, 0x01, 0x01, 0xF7}, false, false},
        {"12 bytes", {0xF0, m0, m1, m2, 0, 0, 0, 0x02, 0, 0x01, 0x01, 0xF7}, false, false},
        {"14 bytes", {0xF0, m0, m1, m2, 0, 0, 0, 0, 0x02, 0, 0x01, 0x01, 0x00, 0xF7}, false, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        const QJOnlineMessage reply(Message(c.bytes));
        EXPECT_EQ(reply.valid, c.valid) << c.what;
        // A rejected reply must also read as offline, even where its state byte is 01.
        EXPECT_EQ(reply.online, c.online) << c.what;
    }
}
