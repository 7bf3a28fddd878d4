/*
 * Feeds hand-made bytes to the parser and checks which messages come out, with what content and in
 * what order. Frames are built from type, length and payload, joined, and delivered whole or in
 * pieces; messages are then read by their type. The fixture announces types 0 to 6 before feeding,
 * since the parser keeps nothing of a type that was not expected.
 */
#include "server/protocol/HeteroQueueParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Frame(std::uint8_t type, Bytes payload)
{
    // The length is taken before the two header bytes go in, so it counts the payload alone.
    payload.insert(payload.begin(), {type, std::uint8_t(payload.size())});
    return payload;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// With the default last byte the value's bytes are 00 00 80 3F, the little-endian float 1.0.
Bytes Transport(std::uint8_t command, std::uint8_t valueHigh = 0x3F)
{
    return Frame(3, {command, 0, 0, 0, 0, 0, 0x80, valueHigh});
}

class Parser : public ::testing::Test {
protected:
    Parser()
    {
        for (std::uint8_t type = 0; type <= 6; ++type)
            parser.Expect(type);
    }
    void Feed(const Bytes& bytes) { parser.ParseData(int(bytes.size()), bytes.data()); }

    HeteroQueueParser parser;
};

} // namespace

TEST_F(Parser, AFrameSplitAcrossDeliveriesIsJoinedAndSeveralInOneAreAllParsed)
{
    const Bytes all = Join({Transport(1), Transport(2), Transport(3)});
    // Five bytes are the header and three of the eight payload bytes of the first frame; the
    // second delivery starts in the middle of its payload.
    Feed(Bytes(all.begin(), all.begin() + 5));
    TransportEvent event;
    EXPECT_FALSE(parser.Read(event)) << "half a frame yields nothing";
    Feed(Bytes(all.begin() + 5, all.end()));
    for (int command = 1; command <= 3; ++command) {
        ASSERT_TRUE(parser.Read(event));
        EXPECT_EQ(event.transport, command);
        EXPECT_EQ(event.value, 1.0f);
    }
    EXPECT_FALSE(parser.Read(event));
}

TEST_F(Parser, TypesAreQueuedApartEachInItsOwnOrder)
{
    Feed(Join({Transport(1), Frame(6, {1, 0, 0, 0, 8, 0, 0, 0}), Transport(2), Frame(6, {2, 0, 0, 0, 3, 0, 0, 0})}));
    ParamHint hint;
    ASSERT_TRUE(parser.Read(hint));
    EXPECT_EQ(hint.index, 1);
    EXPECT_EQ(hint.hint, 8);
    TransportEvent event;
    ASSERT_TRUE(parser.Read(event));
    EXPECT_EQ(event.transport, 1);
    ASSERT_TRUE(parser.Read(hint));
    EXPECT_EQ(hint.index, 2);
    ASSERT_TRUE(parser.Read(event));
    EXPECT_EQ(event.transport, 2);
}

TEST_F(Parser, AZeroLengthFrameIsDroppedAndTheNextByteIsATypeAgain)
{
    // The empty frame is the two bytes 2 and 0. A parser that took one more byte as payload would
    // swallow the type byte of the transport frame.
    Feed(Join({Frame(2, {}), Transport(5)}));
    UIEvent ui;
    EXPECT_FALSE(parser.Read(ui)) << "an empty frame yields no message";
    TransportEvent event;
    ASSERT_TRUE(parser.Read(event));
    EXPECT_EQ(event.transport, 5);
}

TEST_F(Parser, AShortFrameIsZeroFilledAndALongOneIsCut)
{
    // A UIEvent of 6 bytes: type 4, arguments 1 and 2; value and text missing.
    Feed(Join({Frame(2, {4, 0, 0, 0, 1, 2}), Frame(3, {6, 0, 0, 0, 0, 0, 0x80, 0x3F, 0xEE, 0xEE, 0xEE}), Transport(4)}));
    UIEvent ui;
    // These stale values must be gone after the read: missing bytes are zeroed, not left as they
    // were.
    ui.value = 77;
    ui.text[0] = 'x';
    ASSERT_TRUE(parser.Read(ui));
    EXPECT_EQ(ui.type, 4);
    EXPECT_EQ(ui.arg1, 1);
    EXPECT_EQ(ui.arg2, 2);
    EXPECT_EQ(ui.value, 0);
    EXPECT_STREQ(ui.text, "");

    TransportEvent event;
    ASSERT_TRUE(parser.Read(event));
    EXPECT_EQ(event.transport, 6) << "the record's bytes come from the front of a longer payload";
    ASSERT_TRUE(parser.Read(event));
    EXPECT_EQ(event.transport, 4) << "the frame after an over-long one is read in step";
}

TEST_F(Parser, FramesOfUnknownOrUnexpectedTypesAreSkippedByTheirLength)
{
    HeteroQueueParser serverSide;
    serverSide.Expect(TransportEvent::kType);
    // The value 3 in the skipped payloads is also the expected transport type, so a parser that
    // lost step inside them would find false frames there. 255 is the longest payload that the
    // length byte can express.
    const Bytes bytes = Join({Frame(9, {3, 2, 1}), Frame(0, Bytes(16, 0x03)), Frame(255, Bytes(255, 0x03)), Transport(2)});
    serverSide.ParseData(int(bytes.size()), bytes.data());
    ParamRequest request;
    EXPECT_FALSE(serverSide.Read(request)) << "no consumer of this type: nothing kept";
    TransportEvent event;
    ASSERT_TRUE(serverSide.Read(event));
    EXPECT_EQ(event.transport, 2);
    EXPECT_FALSE(serverSide.Read(event));
}

TEST_F(Parser, EveryReceivedTextIsTerminatedAtItsLastByte)
{
    // The letters fill each record to its last byte. The text fields have 39, 33 and 33 bytes, so
    // the forced terminator leaves 38, 32 and 32 letters.
    Bytes ui(52, 'A');
    Bytes param(48, 'B');
    Bytes info(52, 'C');
    Feed(Join({Frame(2, ui), Frame(1, param), Frame(5, info)}));

    UIEvent uiEvent;
    ASSERT_TRUE(parser.Read(uiEvent));
    EXPECT_EQ(std::string(uiEvent.text), std::string(38, 'A'));
    ParamEvent paramEvent;
    ASSERT_TRUE(parser.Read(paramEvent));
    EXPECT_EQ(std::string(paramEvent.text), std::string(32, 'B'));
    ParamInfoEvent infoEvent;
    ASSERT_TRUE(parser.Read(infoEvent));
    EXPECT_EQ(std::string(infoEvent.info.name), std::string(32, 'C'));
}
