// What Initialize writes into the client's slot and sends, and the announcements that
// follow it; each case is one client process bound to the staged library.
#include "ClientSession.h"

#include "server/protocol/SharedRecord.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using ClientTests::ClientSession;
using ClientTests::RecordingClient;
using ClientTests::RunInChild;

std::vector<int> HintValues(const std::vector<ParamHint>& hints)
{
    std::vector<int> values;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        EXPECT_EQ(hints[i].index, int(i));
        values.push_back(hints[i].hint);
    }
    return values;
}


} // namespace

TEST(Initialize, FillsTheSlotOpensTheClientAndAnnouncesItsHintsAndInstanceName)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.name = std::string(300, 'N');
        config.mfr = "Maker";
        config.type = std::string(40, 'T');
        config.presets = 12;
        config.params = 5;
        config.transports = (1u << TRANSPORT_PLAY) | (1u << TRANSPORT_TEMPO) | (1u << 9);
        ClientSession session(config);
        session.Sync();

        const ClientData& slot = session.server.Registry().clients[0];
        EXPECT_EQ(slot.id, session.id);
        EXPECT_EQ(slot.processId, getpid());
        EXPECT_EQ(ReadSharedText(slot.name, sizeof slot.name), std::string(260, 'N'));
        EXPECT_EQ(ReadSharedText(slot.mfrName, sizeof slot.mfrName), "Maker");
        EXPECT_EQ(ReadSharedText(slot.typeName, sizeof slot.typeName), std::string(32, 'T'));
        EXPECT_EQ(slot.numPresets, 12);
        EXPECT_EQ(slot.numParameters, 5);
        EXPECT_EQ(slot.transportMask, (1u << TRANSPORT_PLAY) | (1u << TRANSPORT_TEMPO)) << "only transports 0 to 6 are asked";

        ASSERT_EQ(session.server.Opens().size(), 1u);
        EXPECT_EQ(session.server.Opens()[0].id, session.id);
        EXPECT_EQ(session.server.Opens()[0].fileName, "Test Save");
        EXPECT_EQ(session.server.Opens()[0].type, config.guid);

        EXPECT_EQ(HintValues(session.server.Received<ParamHint>(session.id)), (std::vector<int>{1, 2, 3, 1, 2}));
        const auto names = ClientTests::OfType(session.server.Received<UIEvent>(session.id), 5);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_STREQ(names[0].text, "Instance A");
        EXPECT_EQ(names[0].value, -1);
        EXPECT_TRUE(session.client.SavedInstanceNames().empty()) << "a named instance keeps its name";

        // Once only.
        session.Settle();
        EXPECT_TRUE(session.connection->Initialize());
        session.Sync();
        EXPECT_EQ(session.server.Received<ParamHint>(session.id).size(), 0u);
        EXPECT_EQ(session.server.Opens().size(), 1u);
    });
}

TEST(Initialize, AnUnnamedClientTakesItsSaveNameAndAnUnnamedInstanceItsClientName)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.name = "";
        config.instanceName = "";
        ClientSession session(config);
        session.Sync();
        const ClientData& slot = session.server.Registry().clients[0];
        EXPECT_EQ(ReadSharedText(slot.name, sizeof slot.name), "Test Save");
        EXPECT_EQ(session.client.SavedInstanceNames(), std::vector<std::string>{"Test Save"});
        const auto names = ClientTests::OfType(session.server.Received<UIEvent>(session.id), 5);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_STREQ(names[0].text, "Test Save");
    });
}

TEST(Initialize, At2048ParametersTheCountIsCappedBothAtRegistrationAndAfterAChange)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.params = 5000;
        ClientSession session(config);
        session.Sync();
        const ClientData& slot = session.server.Registry().clients[0];
        EXPECT_EQ(slot.numParameters, 2048);
        EXPECT_EQ(session.server.Received<ParamHint>(session.id).size(), 2048u);

        session.Settle();
        session.client.SetNumParams(2049);
        session.connection->ParamCountChanged();
        session.Sync();
        EXPECT_EQ(slot.numParameters, 2048);
        EXPECT_EQ(session.server.Received<ParamHint>(session.id).size(), 2048u);
        const auto counts = ClientTests::OfType(session.server.Received<UIEvent>(session.id), 3);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts[0].arg1, 1);
        EXPECT_EQ(counts[0].arg2, 1);
        EXPECT_EQ(counts[0].value, -1);

        session.Settle();
        session.client.SetNumParams(3);
        session.connection->ParamCountChanged();
        session.Sync();
        EXPECT_EQ(slot.numParameters, 3);
        EXPECT_EQ(HintValues(session.server.Received<ParamHint>(session.id)), (std::vector<int>{1, 2, 3}));
    });
}

namespace {

struct NameCase {
    const char* mfr;
    const char* name;
    int version;
    bool hints;    // control hints are asked for
    bool touches;  // touch requests reach the client
};

const NameCase kNames[] = {
    {"Haldmere", "Plain", 5, true, true},
    {"Mackie", "Plain", 5, false, false},
    {"LOUD Technologies Inc.", "Plain", 5, false, false},
    {"Haldmere", "nioFxRack", 5, false, false},
    {"Haldmere", "Plain", 4, false, true},
    {"Haldmere", "Plain", 2, false, false},
};

class ClientVersion : public ::testing::TestWithParam<NameCase> {};

} // namespace

TEST_P(ClientVersion, DecidesHintsAndTouches)
{
    const NameCase& c = GetParam();
    RunInChild([&] {
        RecordingClient::Config config;
        config.mfr = c.mfr;
        config.name = c.name;
        config.version = c.version;
        config.params = 3;
        ClientSession session(config);
        session.Sync();
        EXPECT_EQ(HintValues(session.server.Received<ParamHint>(session.id)),
                  (c.hints ? std::vector<int>{1, 2, 3} : std::vector<int>{0, 0, 0}));
        session.Deliver(ParamRequest{1, 513.0f, 42});
        session.Update();
        EXPECT_EQ(session.client.Touches().size(), c.touches ? 1u : 0u);
        EXPECT_EQ(session.connection->GetLastEventTime(), c.touches ? 42u : 0u);
    });
}

INSTANTIATE_TEST_SUITE_P(Table, ClientVersion, ::testing::ValuesIn(kNames), [](const auto& info) {
    return ClientTests::TestName(std::string(info.param.mfr) + "_" + info.param.name + "_" +
                                 std::to_string(info.param.version));
});

TEST(Initialize, AFailedOpenCallReturnsFalseAndALaterInitializeRepeatsEveryStep)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.params = 2;
        ClientSession session(config, false);
        session.server.SetFailOpens(true);
        EXPECT_FALSE(session.connection->Initialize());
        session.connection->SendEvent(0, false);  // not initialised: nothing goes out
        session.server.SetFailOpens(false);
        EXPECT_TRUE(session.connection->Initialize());
        session.Sync();
        EXPECT_EQ(session.server.Opens().size(), 2u);
        EXPECT_EQ(session.server.Received<ParamHint>(session.id).size(), 4u);
        EXPECT_EQ(session.server.Received<ParamEvent>(session.id).size(), 0u);
    });
}

TEST(Announcements, EachSendsItsUserInterfaceMessage)
{
    RunInChild([] {
        ClientSession session;
        session.Settle();
        const Quorvel::GUID instance("{0A0B0C0D-1111-2222-3333-444455556666}");
        session.connection->SaveInstanceGUID(Quorvel::GUID());  // nothing for the null GUID
        session.connection->SaveInstanceGUID(instance);
        session.connection->LoadInstanceGUID(Quorvel::GUID());
        session.connection->LoadInstanceGUID(instance);
        session.connection->ReloadAllDefaultMappings();
        session.connection->InstanceNameChanged();
        session.connection->ClientInfoChanged();
        session.Sync();

        struct Expected {
            std::int32_t type;
            int arg1, arg2, value;
            std::string text;
        };
        const std::vector<Expected> expected = {
            {6, 0, 0, -1, "{0A0B0C0D-1111-2222-3333-444455556666}"},
            {6, 1, 0, -1, "{0A0B0C0D-1111-2222-3333-444455556666}"},
            {7, 0, 0, -1, "Test Save"},
            {5, 0, 0, -1, "Instance A"},
            {8, 0, 0, -1, ""},
            {4, 1, 1, -1, ""},
        };
        const std::vector<UIEvent> sent = session.server.Received<UIEvent>(session.id);
        ASSERT_EQ(sent.size(), expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].type, expected[i].type) << i;
            EXPECT_EQ(sent[i].arg1, expected[i].arg1) << i;
            EXPECT_EQ(sent[i].arg2, expected[i].arg2) << i;
            EXPECT_EQ(sent[i].value, expected[i].value) << i;
            EXPECT_EQ(sent[i].text, expected[i].text) << i;
        }
    });
}

TEST(Announcements, ParamInfoChangedSendsTheDescriptionThenTheValue)
{
    RunInChild([] {
        ClientSession session;
        session.Settle();
        session.client.SetValue(2, 0.25f);
        session.connection->ParamInfoChanged(2);
        session.connection->ParamInfoChanged(3);   // answers false: the defaults go
        session.connection->ParamInfoChanged(8);   // out of range
        session.connection->ParamInfoChanged(-1);
        session.Sync();
        const auto infos = session.server.Received<ParamInfoEvent>(session.id);
        ASSERT_EQ(infos.size(), 2u);
        EXPECT_EQ(infos[0].index, 2);
        EXPECT_STREQ(infos[0].info.name, "Param 2");
        EXPECT_EQ(infos[0].info.min, -2);
        EXPECT_EQ(infos[0].info.max, 20);
        EXPECT_EQ(infos[0].info.step, 0);
        EXPECT_EQ(infos[1].index, 3);
        EXPECT_STREQ(infos[1].info.name, "");
        EXPECT_EQ(infos[1].info.min, 0);
        EXPECT_EQ(infos[1].info.max, 100);
        EXPECT_EQ(infos[1].info.step, 1);
        const auto values = session.server.Received<ParamEvent>(session.id);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0].index, 2);
        EXPECT_EQ(values[0].kind, 0);
        EXPECT_FLOAT_EQ(values[0].value, 0.25f);
        EXPECT_STREQ(values[0].text, "0.250");
    });
}
