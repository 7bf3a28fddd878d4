// The HUI client on the in-memory MIDI service: the heartbeat, the host's feedback, the
// surface messages the server's moves send, and the 43 parameters.
#include "ClientTestSupport.h"
#include "HUIClient.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using namespace MidiClientTests;
using Messages = std::vector<std::string>;

class HUI : public ::testing::Test {
protected:
    // The host sends, and the client reads it in its tick.
    void Feed(const Bytes& bytes)
    {
        world.Send(HUIClient::kPortName, bytes);
        client.Update();
    }
    Messages Heard() { return world.Heard(HUIClient::kPortName); }
    RecordingConnection* Connection() { return connector.Of(&client); }
    std::string Name(int index)
    {
        Quorvel::ParamInfo info;
        client.GetParamInfo(index, info);
        return info.name;
    }
    std::string Text(int index)
    {
        char text[33] = {};
        client.GetParamValue(index, text);
        return text;
    }
    void Connect()
    {
        Feed({0x90, 0x00, 0x00});
        Heard();
        Connection()->Take();
    }

    Testing::FakeClock clock;
    MidiWorld world;
    RecordedConnector connector;
    HUIClient client;
};

TEST_F(HUI, IsOneSurfaceNamedHUI)
{
    char text[1024] = {};
    client.GetName(text);
    EXPECT_STREQ(text, "HUI");
    client.GetType(text);
    EXPECT_STREQ(text, "HUI Mixer");
    client.GetSaveName(text);
    EXPECT_STREQ(text, "HUIClient");
    client.GetInstanceName(text);
    EXPECT_STREQ(text, "HUI");
    EXPECT_EQ(client.GetGUID().ToString(), "{7D9DCD74-562A-491C-A248-C9C8C83BD31B}");
    EXPECT_EQ(client.InstanceGUID().ToString(), "{09342682-351C-4E80-87C3-D5667919CD73}");
    EXPECT_EQ(client.GetNumParams(), 43);
    EXPECT_NE(world.Source("Quorvel HUI"), 0u);
    EXPECT_NE(world.Destination("Quorvel HUI"), 0u);
    for (int t = 0; t < NUM_TRANSPORTS; ++t)
        EXPECT_EQ(client.SupportsTransport(_Transport(t)), t != TRANSPORT_LOOP && t != TRANSPORT_TEMPO) << t;
}

TEST_F(HUI, RegistersAtTheFirstPingAndLeavesWhenThePingsStop)
{
    client.Update();
    EXPECT_FALSE(client.IsConnected());
    Feed({0x90, 0x00, 0x01});
    EXPECT_FALSE(client.IsConnected()) << "a note-on with velocity is not a ping";
    EXPECT_TRUE(Heard().empty());

    Feed({0x90, 0x00, 0x00});
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(Heard(), Messages{"90 00 7F"});
    EXPECT_EQ(Connection()->Take(), (Messages{"initialize", "focus"}));

    for (int second = 0; second < 8; ++second) {
        clock.AdvanceMs(1000);
        Feed({0x90, 0x00, 0x00});
    }
    EXPECT_TRUE(client.IsConnected()) << "a host that pings every second stays";
    EXPECT_EQ(connector.made.size(), 1u);

    clock.AdvanceMs(5000);
    client.Update();
    EXPECT_TRUE(client.IsConnected()) << "five seconds exactly is not yet too long";
    clock.AdvanceMs(1);
    client.Update();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(connector.disconnects, 1);

    Feed({0x90, 0x00, 0x00});
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(connector.made.size(), 2u) << "a new registration";
}

TEST_F(HUI, WithTheHeartbeatIgnoredRegistersWithoutPingsAndStays)
{
    client.SetIgnoreHeartbeat(true);
    client.Update();
    EXPECT_TRUE(client.IsConnected());
    clock.AdvanceMs(60000);
    client.Update();
    EXPECT_TRUE(client.IsConnected());
    client.SetIgnoreHeartbeat(false);
    client.Update();
    EXPECT_FALSE(client.IsConnected()) << "no ping came at all";
}

TEST_F(HUI, LedFeedbackOfTheSelectedZoneSetsTheSwitches)
{
    Connect();
    Feed({0xB0, 0x2C, 0x42});
    EXPECT_TRUE(Connection()->Take().empty()) << "no zone selected yet";

    Feed({0xB0, 0x0C, 0x03, 0xB0, 0x2C, 0x42});
    EXPECT_EQ(client.Value(11), 127);
    EXPECT_EQ(Text(11), "Mute");
    Feed({0xB0, 0x2C, 0x02});
    EXPECT_EQ(client.Value(11), 0);
    EXPECT_EQ(Text(11), "-");
    Feed({0xB0, 0x2C, 0x43, 0xB0, 0x2C, 0x47, 0xB0, 0x2C, 0x44});
    EXPECT_EQ(Text(35), "Solo");
    EXPECT_EQ(Text(27), "Armed");
    EXPECT_EQ(Connection()->Take(), (Messages{"event 11", "event 11", "event 35", "event 27"}));

    Feed({0xB0, 0x0C, 0x0E, 0xB0, 0x2C, 0x44, 0xB0, 0x2C, 0x05, 0xB0, 0x2C, 0x43});
    EXPECT_EQ(Connection()->Take(), (Messages{"transport 0 1", "transport 2 0"}));

    Feed({0xB1, 0x0C, 0x04, 0xB0, 0x2C, 0x42});
    EXPECT_EQ(Connection()->Take(), Messages{}) << "other channels are not HUI";
}

TEST_F(HUI, FaderAndVPotRingFeedbackAreStoredAndReported)
{
    Connect();
    Feed({0xB0, 0x03, 0x55, 0xB0, 0x23, 0x10});
    EXPECT_EQ(client.Value(19), 0x55);
    EXPECT_EQ(Text(19), "85");

    EXPECT_EQ(Text(2), ">0<");
    EXPECT_FLOAT_EQ(client.GetParamValue(2, nullptr), 0.5f);
    Feed({0xB0, 0x12, 0x06});
    EXPECT_EQ(Text(2), "<0>");
    EXPECT_FLOAT_EQ(client.GetParamValue(2, nullptr), 0.5f);
    Feed({0xB0, 0x12, 0x01});
    EXPECT_EQ(Text(2), "<100");
    Feed({0xB0, 0x12, 0x01});
    Feed({0xB0, 0x12, 0x25});
    EXPECT_EQ(Connection()->Take(), (Messages{"event 19", "event 2", "event 2", "event 2"}))
        << "an unchanged position is not reported again";

    client.SetCurrentPreset(2);
    EXPECT_EQ(Text(2), "4") << "the send level of strip 3";
    EXPECT_FLOAT_EQ(client.GetParamValue(2, nullptr), 4.0f / 9.0f);
    EXPECT_EQ(Text(3), "0") << "no send and no known position";
    EXPECT_EQ(client.GetParamValue(3, nullptr), 0.0f);
    Feed({0xB0, 0x13, 0x0B});
    EXPECT_EQ(Text(3), "10") << "no send yet: the pan position";
    EXPECT_FLOAT_EQ(client.GetParamValue(3, nullptr), 1.0f);
}

TEST_F(HUI, ScribbleStripNamesRenameTheStripsParameters)
{
    EXPECT_EQ(Name(0), "1 Pan");
    Connect();
    Feed({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x00, 0x4B, 0x69, 0x63, 0x6B, 0x01, 0x53, 0x6E, 0x72, 0x20, 0xF7});
    EXPECT_EQ(Name(8), "Kick Mute");
    EXPECT_EQ(Name(9), "Snr Mute");
    EXPECT_EQ(Name(17), "Snr Vol");
    EXPECT_EQ(Connection()->Take(), (Messages{"info 0", "info 8", "info 16", "info 24", "info 32", "info 1",
                                              "info 9", "info 17", "info 25", "info 33"}));

    // A foreign header, a message too short, a strip past the eighth, an empty name.
    Feed({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x00, 0x41, 0x41, 0x41, 0x41, 0xF7});
    Feed({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x00, 0x41, 0x41, 0x41, 0xF7});
    Feed({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x08, 0x41, 0x41, 0x41, 0x41, 0xF7});
    EXPECT_EQ(Name(8), "Kick Mute");
    EXPECT_TRUE(Connection()->Take().empty());
    Feed({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x00, 0x20, 0x20, 0x20, 0x20, 0xF7});
    EXPECT_EQ(Name(8), "") << "a strip without a name names nothing";
}

struct Move {
    const char* name;
    int index;
    float value;
    Messages sent;
};

class HUIServerMoves : public HUI, public ::testing::WithParamInterface<Move> {};

TEST_P(HUIServerMoves, SendWhatASurfaceSends)
{
    client.SetParamValue(GetParam().index, GetParam().value);
    EXPECT_EQ(Heard(), GetParam().sent);
}

const Messages kBankLeft{"B0 0F 0A", "B0 2F 41", "B0 0F 0A", "B0 2F 01"};
const Messages kBankRight{"B0 0F 0A", "B0 2F 43", "B0 0F 0A", "B0 2F 03"};

INSTANTIATE_TEST_SUITE_P(
    HUI, HUIServerMoves,
    ::testing::Values(Move{"VolumeAtFull", 16, 1.0f, {"B0 00 7F", "B0 20 00"}},
                      Move{"VolumeOfStripEight", 23, 0.5f, {"B0 07 40", "B0 27 00"}},
                      Move{"MutePressesAndReleases", 8, 0.0f, {"B0 0F 00", "B0 2F 42", "B0 0F 00", "B0 2F 02"}},
                      Move{"SoloPressesAndReleases", 39, 1.0f, {"B0 0F 07", "B0 2F 43", "B0 0F 07", "B0 2F 03"}},
                      Move{"ArmOnlyPresses", 25, 1.0f, {"B0 0F 01", "B0 2F 47"}},
                      Move{"VPotStepClockwise", 3, 131.0f, {"B0 43 43"}},
                      Move{"VPotStepAnticlockwise", 3, 126.0f, {"B0 43 02"}},
                      Move{"VPotLargeStepHeldToADataByte", 3, 256.0f, {"B0 43 7F"}},
                      Move{"VPotAbsoluteValueSendsNothing", 3, 0.5f, {}},
                      Move{"BankZeroIsLeft", 40, 0.0f, kBankLeft},
                      Move{"BankOneIsRight", 40, 1.0f, kBankRight},
                      Move{"BankStepUpIsRight", 40, 129.0f, kBankRight},
                      Move{"BankStepDownIsLeft", 40, 127.0f, kBankLeft},
                      Move{"BankStepOfMinus62IsLeft", 40, 66.0f, kBankLeft},
                      Move{"BankStepBelowMinus62SendsNothing", 40, 65.0f, {}},
                      Move{"BankFractionSendsNothing", 40, 0.5f, {}},
                      Move{"BankLeftButton", 41, 1.0f, kBankLeft},
                      Move{"BankLeftButtonReleased", 41, 0.0f, {}},
                      Move{"BankRightButton", 42, 1.0f, kBankRight},
                      Move{"PastTheTable", 43, 1.0f, {}}),
    [](const ::testing::TestParamInfo<Move>& info) { return info.param.name; });

TEST_F(HUI, VolumeMovesAreStored)
{
    client.SetParamValue(16, 1.0f);
    EXPECT_EQ(client.Value(16), 127);
    EXPECT_EQ(Text(16), "127");
}

TEST_F(HUI, AssignmentsSelectTheVPotsAndRenameThem)
{
    Connect();
    client.SetCurrentPreset(2);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 0B", "B0 2F 47", "B0 0F 0B", "B0 2F 07"}));
    EXPECT_EQ(Name(0), "1 Send A");
    char name[512] = {};
    EXPECT_EQ(client.GetCurrentPreset(name), 2);
    EXPECT_STREQ(name, "Send A");
    EXPECT_EQ(Connection()->Take(),
              (Messages{"info 0", "info 1", "info 2", "info 3", "info 4", "info 5", "info 6", "info 7"}));

    client.SetCurrentPreset(6);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 0B", "B0 2F 43", "B0 0F 0B", "B0 2F 03"}));
    client.SetCurrentPreset(1);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 0B", "B0 2F 42", "B0 0F 0B", "B0 2F 02"}));
    EXPECT_EQ(Name(0), "1 Pan R");
    client.SetCurrentPreset(9);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Name(0), "1 ") << "no assignment name";
    EXPECT_EQ(client.GetCurrentPreset(name), 9);
}

TEST_F(HUI, TransportsAndTouchesGoOutAsSwitches)
{
    client.OnTransport(TRANSPORT_PLAY, 1.0f);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 0E", "B0 2F 44", "B0 0F 0E", "B0 2F 04"}));
    client.OnTransport(TRANSPORT_STOP, 1.0f);
    client.OnTransport(TRANSPORT_STOP, 0.0f);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 0E", "B0 2F 43", "B0 0F 0E", "B0 2F 03"}));
    client.OnTransport(TRANSPORT_RECORD, 1.0f);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 0E", "B0 2F 45", "B0 0F 0E", "B0 2F 05"}));
    client.OnTransport(TRANSPORT_FORWARD, 1.0f);
    client.OnTransport(TRANSPORT_REWIND, 0.0f);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 0E", "B0 2F 42", "B0 0F 0E", "B0 2F 01"}));
    client.OnTransport(TRANSPORT_LOOP, 1.0f);
    client.OnTransport(TRANSPORT_TEMPO, 120.0f);
    EXPECT_TRUE(Heard().empty());

    client.TouchParam(17, true);
    client.TouchParam(17, false);
    client.TouchParam(8, true);
    EXPECT_EQ(Heard(), (Messages{"B0 0F 01", "B0 2F 40", "B0 0F 01", "B0 2F 00"}));
}

TEST_F(HUI, DescribesItsFortyThreeParameters)
{
    struct Row {
        int index;
        const char* name;
        int min, max, step, hint;
        const char* text;
    };
    const Row rows[] = {
        {0, "1 Pan", 0, 0, 0, 1, ">0<"},       {8, "1 Mute", 0, 0, 0, 2, "-"},
        {16, "1 Vol", 0, 100, 1, 1, "0"},      {24, "1 Arm", 0, 0, 0, 2, "-"},
        {39, "8 Solo", 0, 0, 0, 2, "-"},       {40, "Bank +/-", -1, 1, 1, 1, "-"},
        {41, "Bank Left", 0, 1, 0, 4, "-"},    {42, "Bank Right", 0, 1, 0, 3, "-"},
    };
    for (const Row& row : rows) {
        ExpectParamInfo(client, row.index, row.name, row.min, row.max, row.step, row.hint);
        EXPECT_EQ(Text(row.index), row.text) << row.name;
    }
    EXPECT_FLOAT_EQ(client.GetParamValue(41, nullptr), 0.5f);
    Quorvel::ParamInfo past;
    EXPECT_TRUE(client.GetParamInfo(43, past));
    EXPECT_STREQ(past.name, "");
    EXPECT_EQ(client.GetParamControlHint(43), 0);
    EXPECT_EQ(client.GetParamValue(43, nullptr), 0.0f);
    EXPECT_EQ(Text(-1), "");
}

} // namespace
