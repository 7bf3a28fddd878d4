// The mixer clients and their System Exclusive protocol on the in-memory MIDI service,
// the way the Logic plug-in and the Reason peers speak it.
#include "ClientTestSupport.h"
#include "SysexClient.h"
#include "SysexProtocol.h"

#include <gtest/gtest.h>

namespace {

using namespace MidiClientTests;
using Messages = std::vector<std::string>;

// Each constant is both the virtual port a client listens on and the name it reports before any
// document name arrives.
constexpr char kLogic[] = "Quorvel Logic Mixer";
constexpr char kReason[] = "Quorvel Propellerhead";
constexpr char kReasonMixer[] = "Quorvel Propellerhead Mixer";

// A maker command: F0, the maker's ID, command, two arguments, the text, 00, F7.
Bytes Command(int command, int a, int b, const std::string& text = "")
{
    // The command and its arguments are MIDI data bytes, so each must stay within 0 to 127. A
    // larger host number is split over a and b, as in b + 128 * a: 15 and 127 stand for 2047.
    Bytes bytes{0xF0, 0x00, 0x61, 0x51, std::uint8_t(command), std::uint8_t(a), std::uint8_t(b)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    // The terminator is appended even when the text is empty, so a command without text still
    // carries one 00 before F7.
    bytes.push_back(0x00);
    bytes.push_back(0xF7);
    return bytes;
}

// GoogleTest builds a fresh fixture for each test, so texts, values and online state do not carry
// over. The overloads without a client argument work on the logic client.
class Mixer : public ::testing::Test {
protected:
    // Sending alone is not enough: Update follows so that the client has worked through the
    // message by the time Feed returns, and a test can check the results on its next line.
    void Feed(SysexClient& client, const Bytes& bytes)
    {
        world.Send(client.PortName(), bytes);
        client.Update();
    }
    void Feed(const Bytes& bytes) { Feed(logic, bytes); }
    // Reading also empties the record: a second call returns only what the client sent since the
    // first. Take on a connection works the same way, so the order of these calls matters within a
    // test.
    Messages Heard(const SysexClient& client) { return world.Heard(client.PortName()); }
    Messages Heard() { return Heard(logic); }
    RecordingConnection* Connection(const SysexClient& client) { return connector.Of(&client); }
    RecordingConnection* Connection() { return Connection(logic); }
    // Brings a client online (as Logic does: buttons off, manufacturer "Apple").
    void Online(SysexClient& client, int buttons = 1, const std::string& mfr = "Apple")
    {
        // The text holds two fields parted by a zero byte. It is built with std::string(1, '\0')
        // because a "\0" literal would count as an empty C string and the fields would run
        // together.
        Feed(client, Command(4, 1, buttons, mfr + std::string(1, '\0') + "Logic Pro"));
        // Drops the calls made by the registration itself, so the next Take in a test shows only
        // what that test caused.
        Connection(client)->Take();
    }
    static std::string Text(SysexClient& client, int index)
    {
        char text[33] = {};
        client.GetParamValue(index, text);
        return text;
    }
    static Quorvel::ParamInfo Info(SysexClient& client, int index)
    {
        Quorvel::ParamInfo info;
        client.GetParamInfo(index, info);
        return info;
    }
    // Takes a pointer to member, so one helper reads any of the getters that fill a character
    // buffer and return nothing.
    static std::string Get(const SysexClient& client, void (SysexClient::*get)(char*) const)
    {
        char text[1024] = {};
        (client.*get)(text);
        return text;
    }

    // The members are built in this order and destroyed in reverse, so the MIDI world and the
    // connector exist before the clients and outlive them.
    MidiWorld world;
    RecordedConnector connector;
    // The first flag decides whether parameters 516 and 517 get control hints; the last one is set
    // only for logic, whose navigation hints differ from those of the Reason clients.
    // HintsPlaceNavigationOnTheHardwaresBankAndTrackButtons shows both effects.
    SysexClient reason{kReason, "Reason", SysexProtocol::UDIResponseReason, false,
                       Quorvel::GUID("{630408BB-F0F7-49E4-B5DD-42274F8E0B95}"), false};
    SysexClient reasonMixer{kReasonMixer, "Reason Mixer", SysexProtocol::UDIResponseReasonMixer, true,
                            Quorvel::GUID("{1766D4BC-0FB7-453C-801D-5A6C2D73500B}"), false};
    SysexClient logic{kLogic, "Logic Mixer", SysexProtocol::UDIResponseLogicFX, true,
                      Quorvel::GUID("{4EE31675-9124-475D-B15B-DD429544061A}"), true};
};

TEST_F(Mixer, AnswersTheIdentityRequestWhileOffline)
{
    Feed(Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    EXPECT_EQ(Heard(), Messages{"F0 66 66 06 02 41 62 01 00 00 03 00 00 01 F7"});
    EXPECT_FALSE(logic.IsOnline());
    EXPECT_TRUE(connector.made.empty());
    // The third byte addresses a device. The requests here use 7F, 00 and 10, and each is
    // answered; the replies differ only in the byte before F7, which tells the peers apart.
    Feed(reason, Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7});
    EXPECT_EQ(Heard(reason), Messages{"F0 66 66 06 02 41 62 01 00 00 03 00 00 00 F7"});
    Feed(reasonMixer, Bytes{0xF0, 0x7E, 0x10, 0x06, 0x01, 0xF7});
    EXPECT_EQ(Heard(reasonMixer), Messages{"F0 66 66 06 02 41 62 01 00 00 03 00 00 03 F7"});
    Feed(Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7});
    EXPECT_TRUE(Heard().empty()) << "an identity reply is no request";
}

TEST_F(Mixer, OfflineTakesNothingButTheOnlineMessage)
{
    Feed(Command(0, 0, 30, "-6.0 dB"));
    Feed(Command(7, 0, 0, "Song A"));
    Feed({0xB0, 0x1E, 0x40, 0x80, 0x00, 0x01});
    EXPECT_EQ(Text(logic, 54), "");
    EXPECT_EQ(logic.Value(54), 0);
    EXPECT_EQ(Get(logic, &SysexClient::GetName), kLogic);
    EXPECT_TRUE(connector.made.empty());
}

TEST_F(Mixer, GoesOnlineAsThePeerAnnouncesItself)
{
    Feed(Command(4, 1, 1, std::string("Apple") + '\0' + "Logic Pro" + '\0' + "10.4"));
    ASSERT_TRUE(logic.IsOnline());
    Messages expected{"initialize", "focus"};
    // 512 to 521 are the ten navigation parameters, announced once each after the registration.
    for (int index = 512; index < 522; ++index)
        expected.push_back("info " + std::to_string(index));
    EXPECT_EQ(Connection()->Take(), expected);
    EXPECT_EQ(Get(logic, &SysexClient::GetMfr), "Apple") << "so the library sends no value echo";
    EXPECT_EQ(Get(logic, &SysexClient::GetName), kLogic);
    EXPECT_EQ(Get(logic, &SysexClient::GetType), "Logic Mixer");
    EXPECT_EQ(Get(logic, &SysexClient::GetSaveName), kLogic);
    EXPECT_EQ(logic.GetGUID().ToString(), "{4EE31675-9124-475D-B15B-DD429544061A}");
    EXPECT_EQ(logic.InstanceGUID().ToString(), "{25BF13C4-DFC1-46B5-9393-15A03006A560}");
    // Buttons off: an odd block is continuous.
    EXPECT_EQ(Info(logic, 29).max, 127);
    EXPECT_EQ(Info(logic, 29).step, 1);
    EXPECT_EQ(logic.GetParamControlHint(29), 1);

    // Again while online: no new registration, the navigation parameters are re-read.
    Feed(Command(4, 1, 0, "Apple"));
    // The connection is reused, so only the ten info calls follow, without initialize and focus.
    // The second argument is now 0, which turns the buttons on and changes parameter 29 from a
    // range of 127 to a range of 1.
    EXPECT_EQ(connector.made.size(), 1u);
    EXPECT_EQ(Connection()->Take(), Messages(expected.begin() + 2, expected.end()));
    EXPECT_EQ(Info(logic, 29).max, 1) << "buttons on";
    EXPECT_EQ(logic.GetParamControlHint(29), 2);
    Feed(Command(4, 2, 0, "Apple"));
    EXPECT_TRUE(Connection()->Take().empty()) << "neither online nor offline";
}

TEST_F(Mixer, GoingOfflineUnregistersAndForgetsTheDocumentName)
{
    Online(logic);
    Feed(Command(7, 0, 0, "Song A"));
    Feed(Command(0, 0, 30, "-6.0 dB"));
    Feed(Command(4, 0, 0));
    EXPECT_FALSE(logic.IsOnline());
    EXPECT_EQ(connector.disconnects, 1);
    EXPECT_EQ(Get(logic, &SysexClient::GetName), "") << "a new registration shows the save name";
    EXPECT_EQ(Get(logic, &SysexClient::GetSaveName), "Song A");
    EXPECT_EQ(Text(logic, 54), "-6.0 dB") << "texts stay";

    // Texts and control changes that arrive offline must not alter what was kept, while the
    // identity request goes through.
    Feed(Command(0, 0, 30, "-3.0 dB"));
    Feed({0xB0, 0x1E, 0x40});
    Feed(Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    EXPECT_EQ(Text(logic, 54), "-6.0 dB");
    EXPECT_EQ(logic.Value(54), 0);
    EXPECT_EQ(Heard().size(), 1u) << "identity requests are still answered";
    Online(logic);
    EXPECT_EQ(connector.made.size(), 2u);
}

TEST(MixerIndices, MapHostNumbersIntoBlocksOfTwentyFour)
{
    using SysexProtocol::HostIdxToQuorvelIdx;
    using SysexProtocol::QuorvelIdxToHostIdx;
    // The host number is b + 128 * a. Numbers below 256 fill the even blocks of 24 and those from
    // 256 on fill the odd ones. So 30 is block 1, offset 6, giving 48 + 6 = 54, and 255 is block
    // 10, offset 15, giving 495. 261 is 5 past 256 and lands at 24 + 5 = 29.
    EXPECT_EQ(HostIdxToQuorvelIdx(0, 0, 30), 54);
    EXPECT_EQ(HostIdxToQuorvelIdx(1, 0, 23), 23);
    EXPECT_EQ(HostIdxToQuorvelIdx(0, 1, 127), 495);
    EXPECT_EQ(HostIdxToQuorvelIdx(0, 2, 0), 24);
    EXPECT_EQ(HostIdxToQuorvelIdx(0, 2, 5), 29);
    // Host numbers can run past the last parameter, 521, so a caller has to check the range of the
    // result.
    EXPECT_GT(HostIdxToQuorvelIdx(0, 15, 127), 521);
    // Type 2 and 3 commands ignore the first argument and count from 512: 512 + 4 = 516.
    EXPECT_EQ(HostIdxToQuorvelIdx(2, 9, 4), 516);
    EXPECT_EQ(HostIdxToQuorvelIdx(3, 0, 1), 513);
    EXPECT_EQ(HostIdxToQuorvelIdx(4, 0, 1), 0);
    EXPECT_EQ(QuorvelIdxToHostIdx(54), 30);
    EXPECT_EQ(QuorvelIdxToHostIdx(29), 261);
    // The even blocks are filled only up to 495, as 255 is the last host number that maps there.
    // 496 is block 20, offset 16, so the way back gives 10 * 24 + 16 = 256, which maps forward to
    // 24.
    EXPECT_EQ(QuorvelIdxToHostIdx(496), 256) << "the number that comes back as parameter 24";
    // Covers all 16 channels of 128 controllers. Indices below 512 come from host numbers 0 to
    // 503, and each of these must survive the round trip.
    for (int host = 0; host < 2048; ++host) {
        const int index = HostIdxToQuorvelIdx(0, host / 128, host % 128);
        if (index < 512) {
            ASSERT_EQ(QuorvelIdxToHostIdx(index), host) << host;
        }
    }
}

TEST_F(Mixer, ControlChangesMoveHostParametersBothWays)
{
    Online(reason, 0, "Propellerhead");
    // The channel is the high part of the host number and the controller the low part: channel 0,
    // controller 30 is parameter 54.
    Feed(reason, {0xB0, 0x1E, 0x40});
    EXPECT_EQ(reason.Value(54), 0x40);
    Feed(reason, {0xB2, 0x05, 0x01});
    EXPECT_EQ(reason.Value(29), 127) << "a button on channel 3 and up";
    // E2 06 is host number 262, parameter 30. D1 07 is host number 135, or block 5, offset 15, so
    // parameter 255; that message has a single data byte, which leaves the value at 0.
    Feed(reason, {0xE2, 0x06, 0x01, 0xD1, 0x07});
    EXPECT_EQ(reason.Value(30), 127) << "other channel messages count as control changes";
    EXPECT_EQ(reason.Value(255), 0) << "channel 2 keeps the value as it came";
    EXPECT_EQ(Connection(reason)->Take(), (Messages{"event 54", "event 29", "event 30", "event 255"}));

    reason.SetParamValue(54, 1.0f);
    reason.SetParamValue(29, 1.0f);
    reason.SetParamValue(29, 0.0f);
    // 496 goes out as host number 256, channel 2 and controller 0. It lies in an even block, so it
    // is continuous although its channel is one that carries buttons on the way in: 0.5 becomes
    // 40, not 01.
    reason.SetParamValue(496, 0.5f);
    EXPECT_EQ(Heard(reason), (Messages{"B0 1E 7F", "B2 05 01", "B2 05 00", "B2 00 40"}));
    EXPECT_EQ(reason.Value(29), 127) << "a button's value is not stored";
    EXPECT_EQ(reason.Value(54), 127);

    Online(logic);
    Feed({0xB2, 0x05, 0x01});
    EXPECT_EQ(logic.Value(29), 1) << "buttons off: the value as it came";
    logic.SetParamValue(29, 1.0f);
    EXPECT_EQ(Heard(), Messages{"B2 05 7F"});
}

TEST_F(Mixer, ValueTextsAndNamesAreReportedWhenTheyChange)
{
    Online(logic);
    Feed(Command(0, 0, 30, "-6.0 dB"));
    // The repeated text must not cause a second event, as the list taken below shows.
    Feed(Command(0, 0, 30, "-6.0 dB"));
    EXPECT_EQ(Text(logic, 54), "-6.0 dB");
    Feed(Command(1, 0, 30, "Volume"));
    Feed(Command(1, 0, 30, "Volume"));
    EXPECT_STREQ(Info(logic, 54).name, "Volume");
    Feed(Command(2, 0, 4, "0.0 dB"));
    EXPECT_EQ(Text(logic, 516), "0.0 dB");
    EXPECT_STREQ(Info(logic, 516).name, "Master");
    Feed(Command(2, 0, 1, "Down"));
    EXPECT_EQ(Text(logic, 513), " ") << "navigation parameters read a space";
    // These map to 3591 and 532, both beyond 521, so they are dropped without a report.
    Feed(Command(1, 15, 127, "Far"));
    Feed(Command(2, 0, 20, "Far"));
    EXPECT_EQ(Connection()->Take(), (Messages{"event 54", "info 54", "event 516", "event 513"}));

    // A name longer than a parameter name keeps 32 characters.
    Feed(Command(1, 0, 31, std::string(40, 'n')));
    EXPECT_EQ(std::string(Info(logic, 55).name), std::string(32, 'n'));
}

TEST_F(Mixer, PresetNamesReachTheServerOnce)
{
    Online(logic);
    char name[512] = {};
    EXPECT_EQ(logic.GetCurrentPreset(name), 0);
    Feed(Command(5, 0, 0, "Verse"));
    // A new name is handed out once: the call returns 1 and fills the buffer, and then returns 0
    // until a different name arrives.
    EXPECT_EQ(logic.GetCurrentPreset(name), 1);
    EXPECT_STREQ(name, "Verse");
    EXPECT_EQ(logic.GetCurrentPreset(name), 0);
    Feed(Command(5, 0, 0, "Verse"));
    EXPECT_EQ(logic.GetCurrentPreset(name), 0);
    Feed(Command(5, 0, 0, "Chorus"));
    EXPECT_EQ(logic.GetCurrentPreset(name), 1);
    EXPECT_EQ(logic.GetNumPresets(), -67);

    // The low four bits carry the size of the step and 0x10 marks a negative one: -3 is sent as
    // 13, and 17 keeps only its low bits and goes out as 01.
    logic.SetCurrentPreset(3);
    logic.SetCurrentPreset(-3);
    logic.SetCurrentPreset(17);
    EXPECT_EQ(Heard(), (Messages{"C0 03", "C0 13", "C0 01"}));
}

TEST_F(Mixer, DocumentInstanceAndTypeRenameTheClient)
{
    Online(logic);
    Feed(Command(7, 0, 0, "  Song A\n"));
    EXPECT_EQ(Get(logic, &SysexClient::GetName), "Song A");
    EXPECT_EQ(Get(logic, &SysexClient::GetSaveName), "Song A");
    EXPECT_EQ(Connection()->Take(), (Messages{"names", "reload", "focus"}));
    // Names are compared after trimming, so this equals the current one, and a blank name is
    // ignored.
    Feed(Command(7, 0, 0, "Song A"));
    Feed(Command(7, 0, 0, " "));
    EXPECT_TRUE(Connection()->Take().empty());

    Feed(Command(8, 0, 0, "\tLead Vox "));
    Feed(Command(8, 0, 0, "Lead Vox"));
    Feed(Command(8, 0, 0, ""));
    EXPECT_EQ(Connection()->Take(), Messages{"instance Lead Vox"});

    Feed(Command(10, 0, 0, " Channel Strip "));
    EXPECT_EQ(Get(logic, &SysexClient::GetType), "Channel Strip");
    // Unlike document and instance names, an empty type is accepted and replaces the old one.
    Feed(Command(10, 0, 0, ""));
    EXPECT_EQ(Get(logic, &SysexClient::GetType), "");
    EXPECT_EQ(Connection()->Take(), (Messages{"names", "names"}));
}

TEST_F(Mixer, ForeignAndShortMessagesAreIgnored)
{
    Online(logic);
    // In turn: the right ID but no arguments, another ID with a well-formed command, and three
    // command numbers that have no effect.
    Feed(Bytes{0xF0, 0x00, 0x61, 0x51, 0x04, 0xF7});
    Feed(Bytes{0xF0, 0x00, 0x61, 0x52, 0x00, 0x00, 0x1E, 0x41, 0x00, 0xF7});
    Feed(Command(11, 0, 30, "x"));
    Feed(Command(9, 0, 30, "x"));
    Feed(Command(3, 0, 30, "x"));
    EXPECT_TRUE(logic.IsOnline());
    EXPECT_EQ(Text(logic, 54), "");
    EXPECT_TRUE(Connection()->Take().empty());
}

TEST_F(Mixer, NoteOffsCarryMasterTrackAndTransport)
{
    Online(logic);
    Feed({0x80, 0x3B, 0x40});
    EXPECT_EQ(logic.Value(516), 64);
    // Both notes concern the same parameter, yet only one event is reported and the value ends at
    // 254.
    Feed({0x80, 0x3E, 0x01, 0x80, 0x3C, 0x00});
    EXPECT_EQ(logic.Value(517), 254);
    // Note-offs on channels 2, 5 and 4 become transport calls with the data byte as value, even 0.
    // The one on channel 6 produces none.
    Feed({0x82, 0x00, 0x01, 0x85, 0x00, 0x00, 0x84, 0x10, 0x7F, 0x86, 0x00, 0x01});
    Feed({0x90, 0x05, 0x01});
    EXPECT_EQ(logic.Value(517), 127);
    EXPECT_EQ(Connection()->Take(), (Messages{"event 516", "event 517", "transport 4 1", "transport 2 0",
                                              "transport 3 127", "event 517"}));
}

TEST_F(Mixer, ServerMovesAndTransportsGoOutAsNotes)
{
    // The client is never brought online here: what the server sets is sent to the port all the
    // same.
    logic.SetParamValue(512, 1.0f);
    logic.SetParamValue(513, 0.0f);
    logic.SetParamValue(516, 1.0f);
    // 523 and -1 lie outside the parameters and send nothing.
    logic.SetParamValue(523, 1.0f);
    logic.SetParamValue(-1, 1.0f);
    EXPECT_EQ(Heard(), (Messages{"90 00 01", "90 01 00", "80 3B 7F"}));
    EXPECT_EQ(logic.Value(516), 127);

    for (int t = 0; t < NUM_TRANSPORTS; ++t)
        EXPECT_TRUE(logic.SupportsTransport(_Transport(t)));
    logic.OnTransport(TRANSPORT_PLAY, 1.0f);
    // A stop at 0 sends nothing, whereas LOOP at 0 below still sends 84 00 01, and FORWARD reports
    // both its press and its release.
    logic.OnTransport(TRANSPORT_STOP, 0.0f);
    logic.OnTransport(TRANSPORT_STOP, 1.0f);
    logic.OnTransport(TRANSPORT_RECORD, 1.0f);
    logic.OnTransport(TRANSPORT_LOOP, 0.0f);
    logic.OnTransport(TRANSPORT_FORWARD, 1.0f);
    logic.OnTransport(TRANSPORT_FORWARD, 0.0f);
    logic.OnTransport(TRANSPORT_REWIND, 1.0f);
    // The tempo is split into two 7-bit data bytes, high part first: 200 is 1 * 128 + 72, sent as
    // 01 48. Values are clamped to 0 and 16383, the most that two such bytes hold.
    logic.OnTransport(TRANSPORT_TEMPO, 120.0f);
    logic.OnTransport(TRANSPORT_TEMPO, 200.0f);
    logic.OnTransport(TRANSPORT_TEMPO, -5.0f);
    logic.OnTransport(TRANSPORT_TEMPO, 1e9f);
    EXPECT_EQ(Heard(), (Messages{"80 00 01", "81 00 01", "85 00 01", "84 00 01", "82 00 01", "82 00 00", "83 00 01",
                                 "86 00 78", "86 01 48", "86 00 00", "86 7F 7F"}));
}

TEST_F(Mixer, RelativeRequestsOnHostParametersSendAValidDataByte)
{
    // The value is far above the normal 0 to 1. It is held at 127, both as sent and as stored,
    // because a data byte with its top bit set would read as a status byte.
    logic.SetParamValue(54, 129.0f);
    EXPECT_EQ(Heard(), Messages{"B0 1E 7F"});
    EXPECT_FLOAT_EQ(logic.GetParamValue(54, nullptr), 1.0f);
}

TEST_F(Mixer, HintsPlaceNavigationOnTheHardwaresBankAndTrackButtons)
{
    struct Row {
        int index;
        int reason, reasonMixer, logic;
    };
    // No client is online here, so parameter 24 shows that odd blocks start out as buttons. 522
    // and -1 check that an index just outside the range gets no hint.
    const Row rows[] = {
        {0, 1, 1, 1},   {24, 2, 2, 2},  {512, 6, 3, 4}, {513, 5, 4, 3}, {514, 0, 0, 6}, {515, 0, 0, 5},
        {516, 0, 7, 7}, {517, 0, 8, 8}, {518, 2, 2, 2}, {521, 2, 2, 2}, {522, 0, 0, 0}, {-1, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(reason.GetParamControlHint(row.index), row.reason);
        EXPECT_EQ(reasonMixer.GetParamControlHint(row.index), row.reasonMixer);
        EXPECT_EQ(logic.GetParamControlHint(row.index), row.logic);
    }
    EXPECT_STREQ(Info(reason, 512).name, "Track Up");
    EXPECT_STREQ(Info(reason, 514).name, "");
    EXPECT_STREQ(Info(logic, 512).name, "Bank Up");
    EXPECT_STREQ(Info(logic, 515).name, "Track Down");
    EXPECT_EQ(Info(logic, 516).max, 127);
    EXPECT_EQ(Info(logic, 517).max, 1);
    EXPECT_EQ(Info(logic, 517).step, 0);
}

} // namespace
