// The client base and the channel client: identity, the 257 parameters, what the server's
// moves send, and what arriving channel messages report.
#include "ClientTestSupport.h"
#include "MidiClient.h"
#include "midi/MIDI.h"
#include "midi/MIDIOutput.h"
#include "midi/coremidi/MidiVirtualPorts.h"
#include "testing/MidiTestPorts.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace MidiClientTests;
using Messages = std::vector<std::string>;

// Returns whatever pointer a test puts in `output` and holds no reference to it. Null, the
// default, stands for having no output selected.
class StubOwner : public IMidiClientOwner {
public:
    MIDI::Output* CurrentOutput() const override { return output; }
    MIDI::Output* output = nullptr;
};

// The client of MIDI channel 3 on a recording output.
class ChannelClient : public ::testing::Test {
protected:
    // The client member is already built when this body runs, so it can find this output only by
    // asking its owner at the time of a move. A client that kept the pointer seen in its
    // constructor would send nothing in these tests.
    ChannelClient() { owner.output = output.get(); }

    std::string Text(int index)
    {
        char text[33] = {};
        client.GetParamValue(index, text);
        return text;
    }

    // Members are destroyed in reverse order, so the client goes first, while the connector that
    // takes its connection back still exists, as do the owner and the output.
    RecordedConnector connector;
    StubOwner owner;
    RefPtr<Testing::MidiTestOutput> output = Testing::MidiTestOutput::Create();
    // The index counts from zero: 2 is MIDI channel 3 and forms the low four bits of the status
    // bytes, as in B2, 92, C2 and E2.
    MidiClient client{2, owner};
};

TEST_F(ChannelClient, NamesItselfAfterItsChannel)
{
    char text[1024] = {};
    client.GetName(text);
    EXPECT_STREQ(text, "Channel 3");
    client.GetMfr(text);
    EXPECT_STREQ(text, "Haldmere");
    client.GetType(text);
    EXPECT_STREQ(text, "MIDI");
    client.GetSaveName(text);
    EXPECT_STREQ(text, "MIDIOut");
    client.GetInstanceName(text);
    EXPECT_STREQ(text, "Chan. 3");
    EXPECT_EQ(client.GetGUID().ToString(), "{5E177359-5E86-4407-97F3-1A56E7DA132B}");
    // Controllers take indices 0 to 127, pitch bend 128 and notes 129 to 256: 128 + 1 + 128 = 257.
    EXPECT_EQ(client.GetNumParams(), 257);
    EXPECT_EQ(client.GetNumPresets(), 128);
    EXPECT_FALSE(client.SupportsTransport(TRANSPORT_PLAY));
    EXPECT_EQ(client.GetVersion(), 5);
    EXPECT_EQ(client.GetEditor(), nullptr);
}

TEST_F(ChannelClient, InstanceIdentifiersDifferOnlyInByteTwelve)
{
    StubOwner none;
    // The channel index is added to byte 12, counted from zero: 0x23 for index 0, 0x24 for index 1
    // and 0x23 + 15 = 0x32 for index 15.
    EXPECT_EQ(MidiClient(0, none).InstanceGUID().ToString(), "{86268409-86A5-4324-8923-0AF7231D365E}");
    EXPECT_EQ(MidiClient(1, none).InstanceGUID().ToString(), "{86268409-86A5-4324-8923-0AF7241D365E}");
    EXPECT_EQ(MidiClient(15, none).InstanceGUID().ToString(), "{86268409-86A5-4324-8923-0AF7321D365E}");
}

TEST_F(ChannelClient, DescribesControllersPitchBendAndNotes)
{
    struct Row {
        int index;
        const char* name;
        int min, max, step, hint;
    };
    // A note's number is its index minus 129, and its octave is number / 12 - 2. Index 189 is note
    // 60, and 60 / 12 - 2 = 3 gives C3; index 256 is note 127, giving G8. Pitch bend is described
    // around its centre, so the stored 0 to 127 appears as -64 to 63.
    const Row rows[] = {
        {0, "CC# 0", 0, 127, 1, 1},           {127, "CC# 127", 0, 127, 1, 1},
        {128, "Pitch Bend", -64, 63, 1, 1},   {129, "Note 000 (C-2)", 0, 127, 0, 2},
        {130, "Note 001 (C#-2)", 0, 127, 0, 2}, {189, "Note 060 (C3)", 0, 127, 0, 2},
        {192, "Note 063 (Eb3)", 0, 127, 0, 2}, {256, "Note 127 (G8)", 0, 127, 0, 2},
    };
    for (const Row& row : rows)
        ExpectParamInfo(client, row.index, row.name, row.min, row.max, row.step, row.hint);
    // These are the nearest indices beyond each end. A refused call must leave the caller's info
    // as it was, and the value reads as 0.
    for (int outside : {-1, 257}) {
        Quorvel::ParamInfo info;
        info.SetName("untouched");
        EXPECT_FALSE(client.GetParamInfo(outside, info));
        EXPECT_STREQ(info.name, "untouched");
        EXPECT_EQ(client.GetParamValue(outside, nullptr), 0.0f);
    }
}

TEST_F(ChannelClient, PitchBendStartsCentredAndReadsInFourteenBitSteps)
{
    EXPECT_EQ(client.Value(MidiClient::kPitchBend), 64);
    EXPECT_EQ(Text(MidiClient::kPitchBend), "0");
    client.HandleMidiEvent({0xE2, 0x11, 0x50, 0});
    EXPECT_EQ(client.Value(MidiClient::kPitchBend), 0x50) << "the most significant byte only";
    // The text scales the stored byte back to fourteen bits: (0x50 - 64) * 128 = 2048. The low
    // byte 0x11 is not kept, so it has no part in the result.
    EXPECT_EQ(Text(MidiClient::kPitchBend), "2048");
    client.HandleMidiEvent({0xE2, 0x00, 0x00, 0});
    EXPECT_EQ(Text(MidiClient::kPitchBend), "-8192");
    client.HandleMidiEvent({0xE2, 0x7F, 0x7F, 0});
    // The top is a special case: the plain formula would give (127 - 64) * 128 = 8064, but the
    // text shows the full 8192, mirroring the -8192 at the bottom.
    EXPECT_EQ(Text(MidiClient::kPitchBend), "8192");
    EXPECT_FLOAT_EQ(client.GetParamValue(MidiClient::kPitchBend, nullptr), 1.0f);
}

struct Move {
    const char* name;
    int index;
    // Values from 0 to 1 are positions. Larger ones are relative steps, measured as the distance
    // from 128, so 129 means one up and 127 one down.
    float value;
    Messages sent;
    int stored;  // the parameter's value after the move
};

class ServerMoves : public ChannelClient, public ::testing::WithParamInterface<Move> {};

TEST_P(ServerMoves, SendTheMatchingChannelMessage)
{
    const Move& move = GetParam();
    client.SetParamValue(move.index, move.value);
    EXPECT_EQ(output->Messages(), move.sent);
    // Whatever was sent has to be followed by a flush as the last log entry, so that no message is
    // left waiting in the output.
    if (!move.sent.empty()) {
        EXPECT_EQ(output->Log().back(), "flush");
    }
    EXPECT_EQ(client.Value(move.index), move.stored);
}

// Positions scale by 127 and round: 0.5 gives 63.5, stored and sent as 64 (0x40). A released note
// goes out as a note-on with velocity 0, not as 0x82. Pitch bend sends a low byte of 0 at the
// centre but 7F at the top. A relative step carries its size in the low six bits, with 0x40 added
// for down: -1 is 0x41. Sizes stop at 63, so 256 (+128) sends 3F and 1.5 (-126.5) sends 7F.
// Relative moves leave the stored value at 0.
INSTANTIATE_TEST_SUITE_P(
    ChannelClient, ServerMoves,
    ::testing::Values(Move{"ControllerAtFull", 7, 1.0f, {"B2 07 7F"}, 127},
                      Move{"ControllerAtHalfRoundsUp", 7, 0.5f, {"B2 07 40"}, 64},
                      Move{"NoteReleased", 189, 0.0f, {"92 3C 00"}, 0},
                      Move{"NoteStruck", 189, 1.0f, {"92 3C 7F"}, 127},
                      Move{"PitchBendAtTheTopSendsTheFullMaximum", 128, 1.0f, {"E2 7F 7F"}, 127},
                      Move{"PitchBendCentred", 128, 0.5f, {"E2 00 40"}, 64},
                      Move{"RelativeStepUp", 10, 129.0f, {"B2 0A 01"}, 0},
                      Move{"RelativeStepDown", 10, 127.0f, {"B2 0A 41"}, 0},
                      Move{"RelativeNoStep", 10, 128.0f, {"B2 0A 00"}, 0},
                      Move{"LargeStepUpHeldToADataByte", 10, 256.0f, {"B2 0A 3F"}, 0},
                      Move{"LargeStepDownHeldToADataByte", 10, 1.5f, {"B2 0A 7F"}, 0},
                      Move{"IndexPastTheNotesIgnored", 257, 1.0f, {}, 0},
                      Move{"NegativeIndexIgnored", -1, 1.0f, {}, 0}),
    [](const ::testing::TestParamInfo<Move>& info) { return info.param.name; });

TEST_F(ChannelClient, WithoutAnOutputMovesAreStoredAndNothingIsSent)
{
    // Clearing the pointer after construction is enough, because the client asks its owner again
    // for each move. The stored values must change even though there is nowhere to send them.
    owner.output = nullptr;
    client.SetParamValue(7, 1.0f);
    client.SetCurrentPreset(5);
    EXPECT_EQ(client.Value(7), 127);
    EXPECT_EQ(client.GetCurrentPreset(nullptr), 5);
    EXPECT_TRUE(output->Log().empty());
}

TEST_F(ChannelClient, SendsAtTheTimeOfTheServersRequest)
{
    MidiWorld world;
    auto own = RefPtr<MIDI::Output>::Adopt(MIDI::OpenVirtualOutput("Quorvel MIDI"));
    owner.output = own.get();
    // Without this call the connector has no connection for the client, and the next line needs
    // one to set the request's time.
    client.Connect();
    connector.Of(&client)->lastEventTime = 123456789;
    client.SetParamValue(7, 1.0f);
    const auto packets = world.backend.Captured(world.Source("Quorvel MIDI"));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].time, 123456789u);
    EXPECT_EQ(Hex(packets[0].data), "B2 07 7F");
}

TEST_F(ChannelClient, ProgramChangesArePresets)
{
    client.SetCurrentPreset(5);
    EXPECT_EQ(output->Messages(), Messages{"C2 05"});
    char name[512] = {};
    EXPECT_EQ(client.GetCurrentPreset(name), 5);
    EXPECT_STREQ(name, "MIDI Program Change #005");
    // A program change carries one data byte.
    client.SetCurrentPreset(128);
    client.SetCurrentPreset(-1);
    // Presets run from 0 to 127. Both calls outside that range sent nothing and left preset 5
    // current, so the log still holds just the first message.
    EXPECT_EQ(output->Messages(), Messages{"C2 05"});
    EXPECT_EQ(client.GetCurrentPreset(nullptr), 5);
}

struct Arrival {
    const char* name;
    Bytes bytes;
    int index;  // -1: nothing changes
    int value;
    const char* text;
};

class HostMessages : public ChannelClient, public ::testing::WithParamInterface<Arrival> {};

TEST_P(HostMessages, SetAParameterAndReportIt)
{
    const Arrival& arrival = GetParam();
    client.Connect();
    RecordingConnection* connection = connector.Of(&client);
    // Drops the messages recorded by connecting, so that the later checks see only what the
    // arriving event causes.
    connection->Take();
    client.SetParamValue(189, 1.0f);  // a struck note that a release can clear
    connection->Take();
    const MIDI::Event event{arrival.bytes[0], arrival.bytes[1], arrival.bytes[2], 0};
    client.HandleMidiEvent(event);
    // Ignored messages must report nothing. The test returns here because -1 is no index to read a
    // value from.
    if (arrival.index < 0) {
        EXPECT_TRUE(connection->Take().empty());
        return;
    }
    EXPECT_EQ(connection->Take(), Messages{"event " + std::to_string(arrival.index)});
    EXPECT_EQ(client.Value(arrival.index), arrival.value);
    EXPECT_EQ(Text(arrival.index), arrival.text);
}

// A note-on with velocity 0 counts as a release, and the velocity of a real note-off (0x40 here)
// is discarded, so both store 0 and read "Off". Other values read as plain decimals: 0x64 is 100
// and 0x33 is 51.
INSTANTIATE_TEST_SUITE_P(
    ChannelClient, HostMessages,
    ::testing::Values(Arrival{"PitchBendTakesTheHighByte", {0xE2, 0x11, 0x50}, 128, 0x50, "2048"},
                      Arrival{"NoteOnWithoutVelocityIsOff", {0x92, 0x3C, 0x00}, 189, 0, "Off"},
                      Arrival{"NoteOnSetsTheVelocity", {0x92, 0x3C, 0x64}, 189, 100, "100"},
                      Arrival{"NoteOffClears", {0x82, 0x3C, 0x40}, 189, 0, "Off"},
                      Arrival{"ControlChange", {0xB2, 0x07, 0x33}, 7, 0x33, "51"},
                      Arrival{"AftertouchIgnored", {0xA2, 0x3C, 0x33}, -1, 0, ""},
                      Arrival{"ProgramChangeIgnored", {0xC2, 0x05, 0x00}, -1, 0, ""}),
    [](const ::testing::TestParamInfo<Arrival>& info) { return info.param.name; });

// The client base ------------------------------------------------------------------------

TEST_F(ChannelClient, ConnectsOnceRegisteringAndAskingForFocus)
{
    client.Connect();
    client.Connect();
    ASSERT_EQ(connector.made.size(), 1u);
    EXPECT_EQ(connector.made[0]->Take(), (Messages{"initialize", "focus"}));
    EXPECT_EQ(client.GetConnection(), connector.made[0].get());
    client.Update();
    EXPECT_EQ(connector.made[0]->calls, Messages{"update"});
}

TEST_F(ChannelClient, SavesAndLoadsItsInstanceMapThroughTheConnection)
{
    // Before connecting, both calls have no connection to go through and must simply return.
    // Afterwards a save passes the instance GUID, while a load first reports the instance name and
    // then asks for the map.
    client.OnSave();
    client.OnLoad();
    client.Connect();
    RecordingConnection* connection = connector.Of(&client);
    connection->Take();
    client.OnSave();
    client.OnLoad();
    const std::string id = client.InstanceGUID().ToString();
    EXPECT_EQ(connection->Take(), (Messages{"save " + id, "instance Chan. 3", "load " + id}));
}

TEST_F(ChannelClient, GivesItsConnectionBackWhenDestroyed)
{
    {
        // The fixture's own client stays unconnected in this test, so the connector's counts come
        // only from the clients in these inner scopes.
        StubOwner none;
        MidiClient neverConnected(0, none);
    }
    EXPECT_TRUE(connector.made.empty());
    EXPECT_EQ(connector.disconnects, 0) << "a client that never connected calls nothing";
    {
        StubOwner none;
        MidiClient connected(0, none);
        connected.Connect();
    }
    EXPECT_EQ(connector.disconnects, 1);
    EXPECT_TRUE(connector.made[0]->closed);
}

TEST_F(ChannelClient, KeepsThirtyTwoCharactersOfAnInstanceName)
{
    client.SaveInstanceName("0123456789012345678901234567890123456789");
    char name[256];
    // Filling the buffer first proves that the terminator is written by the call: the 40
    // characters given are cut to 32 plus the end mark. A null name is stored as an empty one.
    std::memset(name, 'x', sizeof name);
    client.GetInstanceName(name);
    EXPECT_STREQ(name, "01234567890123456789012345678901");
    client.SaveInstanceName(nullptr);
    client.GetInstanceName(name);
    EXPECT_STREQ(name, "");
}

TEST_F(ChannelClient, IgnoresValuesForIndicesOutsideItsTable)
{
    client.Connect();
    RecordingConnection* connection = connector.Of(&client);
    connection->Take();
    client.ParamRecieved(257, 5);
    client.ParamRecieved(-1, 5);
    EXPECT_TRUE(connection->Take().empty());
    // Reads all the valid entries to show that the two refused writes did not land in a
    // neighbouring one; only pitch bend starts away from 0.
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(client.Value(i), i == MidiClient::kPitchBend ? 64 : 0) << i;
}

TEST(ChannelClientWithoutLibrary, StoresValuesAndReportsNowhere)
{
    Testing::TempHomeAndRoot env;  // no client library under this root
    StubOwner none;
    MidiClient client(4, none);
    client.Connect();
    // No recording connector is installed here, so connecting takes the ordinary route and finds
    // no library. The result is still not null, which lets the client report and update without
    // special cases.
    ASSERT_NE(client.GetConnection(), nullptr) << "the do-nothing connection";
    client.HandleMidiEvent({0xB4, 0x07, 0x22, 0});
    client.Update();
    EXPECT_EQ(client.Value(7), 0x22);
}

} // namespace
