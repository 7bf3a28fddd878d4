// One client proxy against a client played in raw socket frames: its slot lives in
// ordinary memory and a fake server records what the proxy asks of it.
#include "server/clients/ServerClient.h"

#include "platform/core/RunLoop.h"
#include "server/clients/tests/RawClient.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/SharedRecord.h"
#include "server/registry/IQuorvelServer.h"
#include "server/protocol/ServerData.h"
#include "testing/DeadProcess.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Only notes what the proxy asks. RemoveClient destroys nothing, so the proxy stays usable after
// asking for its own removal, and repeated requests would show up as repeated ids.
class FakeServer : public IQuorvelServer {
public:
    void RemoveClient(int id) override { removed.push_back(id); }
    void TransportEventFromClient(const TransportEvent& event) override { transports.push_back(event); }
    void SortClients() override { ++sorts; }

    std::vector<int> removed;
    std::vector<TransportEvent> transports;
    int sorts = 0;
};

constexpr int kId = 7;
// ServerClient keeps the connected types in static state, outside any one proxy, so tests that
// open with this type share that list; an entry goes when the opened proxy is destroyed.
const Quorvel::GUID kType("{11111111-2222-3333-4444-555555555555}");

ParamHint Hint(int index, int hint)
{
    return ParamHint{index, hint};
}

// The kind matters only to the collapsing of events: reports with the same index but different
// kinds do not replace each other.
ParamEvent Value(int index, float value, const char* text, std::uint8_t kind = 0)
{
    ParamEvent event;
    event.index = index;
    event.kind = kind;
    event.value = value;
    SetValueText(event, text);
    return event;
}

ParamInfoEvent Info(int index, const char* name, int min = 0, int max = 100, int step = 1)
{
    ParamInfoEvent event;
    event.index = index;
    event.info.SetName(name);
    event.info.min = min;
    event.info.max = max;
    event.info.step = step;
    return event;
}

// Both ends live in this process and on this thread: the peer writes frames, Pump lets the run
// loop hand them to the proxy, and Tick makes the proxy act on them. Nothing moves by itself, so a
// test decides exactly which messages fall into one tick.
class Proxy : public ::testing::Test {
protected:
    explicit Proxy(int parameters = 4)
    {
        std::memset(static_cast<void*>(&slot), 0, sizeof slot);
        // The peer connects from this very process, so the slot names the process that the proxy
        // sees at the other end; SlotIsItsOwn depends on that match.
        slot.processId = getpid();
        slot.numParameters = parameters;
        slot.numPresets = 12;
        WriteSharedText(slot.name, sizeof slot.name, "Synth");
    }

    // Builds the proxy (as an add request does) and the client's end.
    void Build()
    {
        // The old proxy goes first, since its destructor still writes to the slot. The peer is
        // created before the new proxy but connects after it, because the path of the server's
        // socket is in the slot only once the proxy has been built.
        client.reset();
        peer.reset();
        peer = std::make_unique<RawClient>(slot);
        client = std::make_unique<ServerClient>(kId, slot, server);
        peer->Connect();
    }
    void BuildAndOpen(const char* fileName = "Synth")
    {
        Build();
        client->Open(fileName, kType);
        // Read away here, so that a later ReceiveAll in the test counts only what its own calls
        // caused.
        peer->Receive();  // the description requests of the open
    }
    // Lets the proxy's socket take in what the client sent.
    static void Pump()
    {
        // Handling one source can make another ready, so the loop is turned until a whole round
        // handles nothing.
        while (Platform::RunLoop::Current().RunUntilIdle() > 0) {
        }
    }
    void Tick()
    {
        // Input has to reach the proxy before ProcessEvents, or it would be acted on only in the
        // following tick. ServerThread::Update keeps the same order: run loop first, client events
        // later.
        Pump();
        client->ProcessEvents();
    }
    // Turns the loop, so that what waits for room goes out, and reads until count
    // records of T have come or nothing more comes.
    template <class T>
    std::vector<T> PumpAndReceive(std::size_t count, std::size_t bytesPerTurn = SIZE_MAX)
    {
        // The idle count starts again with each record that arrives, so only 100 empty turns in a
        // row end the wait early. The result may be longer than count, as a whole batch is
        // appended, and a count of 0 returns at once without turning the loop.
        std::vector<T> all;
        for (int idle = 0; all.size() < count && idle < 100;) {
            Pump();
            const std::vector<T> got = peer->ReceiveAll<T>(bytesPerTurn);
            idle = got.empty() ? idle + 1 : 0;
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }

    // The proxy holds on to the slot and the server, so both are declared before it: members are
    // destroyed in reverse order, and the proxy's destructor still writes -1 into the slot's id.
    ClientData slot;
    FakeServer server;
    std::unique_ptr<ServerClient> client;
    std::unique_ptr<RawClient> peer;
};

std::vector<int> Indices(const std::vector<ParamInfoRequest>& requests)
{
    std::vector<int> indices;
    for (const ParamInfoRequest& r : requests)
        indices.push_back(r.index);
    return indices;
}

std::vector<int> Range(int count)
{
    std::vector<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(i);
    return all;
}

} // namespace

// --- Building, opening and removing -------------------------------------------------

TEST_F(Proxy, BuildingPublishesTheServerSocketAndWritesTheIdLast)
{
    // Preset to the free value, so that finding kId afterwards proves the constructor wrote it.
    slot.id = -1;
    Build();
    EXPECT_EQ(slot.id, kId);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(ReadQueuePath(slot.serverQueue).rfind(SocketPathPrefix() + "{", 0), 0u);
    EXPECT_FALSE(client->IsOpen());
    // Copied while the proxy is alive, as the path is needed after the reset to look for the file
    // on disk.
    const std::string path = ReadQueuePath(slot.serverQueue);
    client.reset();
    EXPECT_EQ(slot.id, -1) << "the slot is free again";
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket file is gone";
}

TEST_F(Proxy, OpenGathersTheHintsThatCameThenAsksForEveryDescriptionInOrder)
{
    Build();
    // Hint 8 is what turns the mixer track feedback on:
    // TwoHintsForOneParameterInOneTickApplyTheLater replaces it with 3 and the feedback is off.
    peer->Send(Hint(0, 8));
    peer->Send(Hint(2, 3));
    // Not pumped: the open itself turns the run loop for them.
    client->Open("Synth", kType);
    EXPECT_TRUE(client->IsOpen());
    EXPECT_TRUE(client->SupportsMixerTrackFeedback());
    EXPECT_TRUE(client->IsBankingMixer());
    EXPECT_EQ(Indices(peer->ReceiveAll<ParamInfoRequest>()), Range(4));
    EXPECT_EQ(client->GetUniqueID(), kType);
    EXPECT_EQ(client->GetFileName(), "Synth");
    EXPECT_TRUE(ServerClient::IsConnected(kType));
    client.reset();
    EXPECT_FALSE(ServerClient::IsConnected(kType));
}

// TEST_F builds its fixture without arguments, so a different parameter count needs a class of its
// own.
class ProxyWithoutParameters : public Proxy {
protected:
    ProxyWithoutParameters() : Proxy(0) {}
};

// With no parameters there is nothing to describe, so the open sends no request at all, and the
// count of 0 alone keeps the client out of the browser.
TEST_F(ProxyWithoutParameters, IsOpenedWithoutWaitingAndNeverShown)
{
    Build();
    client->Open("Empty", kType);
    EXPECT_TRUE(client->IsOpen());
    EXPECT_TRUE(peer->Receive().empty());
    EXPECT_FALSE(client->ShouldShowInBrowser());
}

TEST_F(Proxy, TheParameterCountOfTheSlotIsKeptWithin0To2048)
{
    // Covers a count inside the range, one exactly at the cap, one above it (100000 becomes 2048)
    // and a negative one (-5 becomes 0).
    const struct {
        int inSlot, expect;
    } cases[] = {{3, 3}, {2048, 2048}, {100000, 2048}, {-5, 0}};
    for (const auto& c : cases) {
        slot.numParameters = c.inSlot;
        Build();
        EXPECT_EQ(client->GetNumParameters(), c.expect) << c.inSlot;
        client->Open("Many", kType);
        EXPECT_EQ(Indices(PumpAndReceive<ParamInfoRequest>(std::size_t(c.expect))), Range(c.expect)) << c.inSlot;
        // A count change follows the slot within the same bounds.
        peer->Send(MakeUIEvent(3, 0, 0, 0));
        // The event carries the value 0 and merely announces a change; the proxy reads the count
        // from the slot again. The same full range is therefore asked for a second time, even
        // though the count did not change.
        Tick();
        EXPECT_EQ(Indices(PumpAndReceive<ParamInfoRequest>(std::size_t(c.expect))), Range(c.expect)) << c.inSlot;
        // Indices run from 0 to count - 1, so the count itself is the first index past the table
        // and yields an empty name instead of an error.
        EXPECT_EQ(client->GetParameterName(c.expect), "") << "the table ends at the count";
        client.reset();
    }
}

// --- A client that reads slowly, or not at all -----------------------------------------

class ProxyOfManyParameters : public Proxy {
protected:
    ProxyOfManyParameters() : Proxy(ServerClient::kMaxParameters) {}

    // Runs the step and fails when it held the thread: a wait on the client's socket
    // would take 10 ms per request that found it full.
    template <class Step>
    static void NeverWaits(Step step, const char* what)
    {
        // The steady clock is not moved by changes to the system time, so the measured span is
        // real waiting.
        const auto start = std::chrono::steady_clock::now();
        step();
        // At 10 ms a wait, 100 full-socket waits already reach this bound; waiting for all 2048
        // requests of an open would take about 20 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << what;
    }
};

TEST_F(ProxyOfManyParameters, EveryDescriptionRequestReachesAClientThatReadsSlowlyInOrder)
{
    Build();
    NeverWaits([&] { client->Open("Many", kType); }, "the open");
    std::vector<ParamInfoRequest> got;
    // The cap on turns ends the loop if a request gets lost, so the test fails in the comparison
    // below instead of hanging.
    for (int turn = 0; turn < 10000 && got.size() < std::size_t(ServerClient::kMaxParameters); ++turn) {
        NeverWaits([&] { Tick(); }, "a tick");
        // A few requests' worth per turn.
        const auto some = peer->ReceiveAll<ParamInfoRequest>(60);
        got.insert(got.end(), some.begin(), some.end());
    }
    EXPECT_EQ(Indices(got), Range(ServerClient::kMaxParameters));
    EXPECT_TRUE(server.removed.empty());
}

TEST_F(ProxyOfManyParameters, AClientThatNeverReadsIsRemovedOnceItsBacklogIsFullAndNothingWaits)
{
    Build();
    NeverWaits([&] { client->Open("Many", kType); }, "the open");
    NeverWaits(
        [&] {
            // Touches and knob turns until what waits passes the bound: a value queued
            // after a touch cannot give way to the next one.
            for (int turn = 0; turn < 100000; ++turn) {
                // Spreading the calls over eight parameters does not shrink the backlog: each
                // touch stands between two values of its parameter, so both values must be kept
                // for the order to hold. The loop leaves at the first refused value.
                client->TouchParameter(turn % 8, true, 0, false);
                if (!client->SetParameterValue(turn % 8, 0.5f, 0, false))
                    break;
            }
        },
        "the knob turns");
    EXPECT_FALSE(client->SetParameterValue(0, 0.5f, 0, false)) << "refused once full";
    EXPECT_TRUE(server.removed.empty()) << "not before its tick";
    Tick();
    // One entry exactly: the refused calls only left the proxy in a state that its tick turns into
    // a removal request.
    EXPECT_EQ(server.removed, std::vector<int>{kId});
}

TEST_F(ProxyOfManyParameters, AControllersBurstNeverMakesAReadingClientLookDeadAndItsLastValueArrives)
{
    Build();
    client->Open("Many", kType);
    // Takes all description requests off the socket first, so the burst starts with nothing
    // waiting in front of it.
    ASSERT_EQ(PumpAndReceive<ParamInfoRequest>(ServerClient::kMaxParameters).size(),
              std::size_t(ServerClient::kMaxParameters));
    // 50,000 encoder messages over four parameters, faster than any client reads, with
    // a touch and a release of one parameter in the middle.
    constexpr int kBurst = 50000;
    for (int turn = 0; turn < kBurst; ++turn) {
        // The touch goes out before the value of turn 25000 and the release before that of turn
        // 25008, so eight values, two for each parameter, are set between them.
        if (turn == kBurst / 2)
            client->TouchParameter(1, true, 0, false);
        if (turn == kBurst / 2 + 8)
            client->TouchParameter(1, false, 0, false);
        // The value rises with each turn and stays below 1 (the last is 49999 / 50000 = 0.99998).
        // An older value arriving late therefore shows as a decrease, and anything above 1 must be
        // a touch or a release. No call may be refused, although the client reads nothing during
        // the burst.
        ASSERT_TRUE(client->SetParameterValue(turn % 4, float(turn) / kBurst, std::uint64_t(turn), false)) << turn;
    }
    // The client reads a few hundred messages a tick.
    std::vector<ParamRequest> got;
    // Each tick lets waiting requests move into the room the last read made; twenty empty reads in
    // a row count as the end of the backlog.
    for (int idle = 0; idle < 20;) {
        Tick();
        const auto some = peer->ReceiveAll<ParamRequest>(4096);
        idle = some.empty() ? idle + 1 : 0;
        got.insert(got.end(), some.begin(), some.end());
    }
    EXPECT_TRUE(server.removed.empty()) << "the client is still served";
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), std::size_t(kBurst)) << "what it had not read gave way to newer values";
    // Below the lowest value sent: turn 0 sends exactly 0 for parameter 0, which must still pass
    // as greater than the last.
    float last[4] = {-1, -1, -1, -1};
    int touches = 0;
    for (const ParamRequest& request : got) {
        ASSERT_GE(request.index, 0);
        ASSERT_LT(request.index, 4);
        if (request.value > 1.0f) {
            EXPECT_EQ(request.index, 1);
            // 513 stands for a touch and 512 for a release. Neither may be dropped or swapped
            // while values around them give way, or the client would be left with a parameter held
            // or released at the wrong time.
            EXPECT_EQ(request.value, touches == 0 ? 513.0f : 512.0f) << "the touch comes before its release";
            ++touches;
            continue;
        }
        EXPECT_GT(request.value, last[request.index]) << "never an older value after a newer one";
        last[request.index] = request.value;
    }
    EXPECT_EQ(touches, 2);
    // The last four turns are 49996 to 49999, and 49996 is divisible by 4, so parameter 0 ends at
    // 49996 / 50000 and parameter 3 at 49999 / 50000.
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(last[index], float(kBurst - 4 + index) / kBurst) << "the controller's last value, " << index;
    // With the backlog gone the proxy is back to normal: one value set gives exactly one request.
    EXPECT_TRUE(client->SetParameterValue(0, 0.25f, 0, false));
    Tick();
    const auto after = peer->ReceiveAll<ParamRequest>();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].value, 0.25f);
}

TEST_F(Proxy, OnlyAnOpenedClientTakesItsEntryOffTheConnectedList)
{
    Build();
    client->Open("Synth", kType);
    ClientData other;
    std::memset(static_cast<void*>(&other), 0, sizeof other);
    {
        // Built and destroyed inside this block without an Open. Its destructor must leave the
        // list alone, or it would take away an entry that belongs to another proxy.
        ServerClient neverOpened(kId + 1, other, server);
    }
    EXPECT_TRUE(ServerClient::IsConnected(kType)) << "a client that never opened reported no connection";
    client.reset();
    EXPECT_FALSE(ServerClient::IsConnected(kType));
}

// --- Identity -----------------------------------------------------------------------

TEST_F(Proxy, TheNuendoClientAnswersAsTheCubaseClientAndShareItsFile)
{
    Build();
    // Both the type and the file name given to the open are exchanged for their counterparts. The
    // name is exchanged on its own as well: a file name message does the same for a client opened
    // with another type, as InstanceNamesGUIDsAndFileNames shows.
    client->Open("Nuendo", Quorvel::GUID("{6624F110-44A5-426B-BCEC-4FDB74A7CC5B}"));
    EXPECT_EQ(client->GetUniqueID(), Quorvel::GUID("{998FF5D5-5A19-453D-8ACE-7E3E7875CBA5}"));
    EXPECT_EQ(client->GetFileName(), "Cubase");
}

TEST_F(Proxy, WhoIsShownInBrowsers)
{
    // The first row is the ordinary shown client. The others are hidden for having no parameters,
    // for the client name in the slot, and for the type they are opened with; the file name is the
    // same in every row and plays no part.
    const struct {
        const char* name;
        int parameters;
        Quorvel::GUID type;
        bool shown;
    } cases[] = {
        {"Synth", 4, kType, true},
        {"Synth", 0, kType, false},
        {"Klopfgeist", 4, kType, false},
        {"Transport", 4, REWIRE_ID, false},
    };
    for (const auto& c : cases) {
        WriteSharedText(slot.name, sizeof slot.name, c.name);
        slot.numParameters = c.parameters;
        Build();
        client->Open("File", c.type);
        EXPECT_EQ(client->ShouldShowInBrowser(), c.shown) << c.name << " " << c.parameters;
        client.reset();
    }
}

// --- Values from the client ------------------------------------------------------------

TEST_F(Proxy, AReportedValueIsCachedWithItsTextAndNeedsNoRequest)
{
    BuildAndOpen();
    peer->Send(Value(1, 0.5f, "0.5"));
    Tick();
    EXPECT_EQ(client->GetParameterValue(1), 0.5f);
    // Room for 32 characters, the longest value text the proxy keeps, and the terminator.
    char text[33];
    EXPECT_TRUE(client->GetParameterValueString(1, text));
    // Numeric text is rewritten with two decimals, so the stored text is not byte for byte what
    // the client sent.
    EXPECT_STREQ(text, "0.50");
    EXPECT_TRUE(peer->Receive().empty()) << "a valid value is not asked for";
}

TEST_F(Proxy, AValueOutsideTheRangeIsNotStoredButStillBecomesTheLearnParameter)
{
    BuildAndOpen();
    peer->Send(Info(2, "Cutoff", 20, 20000, 0));
    // Values are checked against 0 to 1, not against the described range: 0.25 is accepted
    // although Cutoff starts at 20, while 1.5 is refused and leaves 0.25 in place.
    peer->Send(Value(2, 0.25f, "0.25"));
    Tick();
    peer->Send(Value(2, 1.5f, "1.5"));
    Tick();
    EXPECT_EQ(client->GetParameter(2).value, 0.25f);
    Quorvel::ParamInfo learned;
    // Returns the index and fills in that parameter's description; -1 means that nothing has been
    // learned since the last clear.
    EXPECT_EQ(client->GetLearnParameter(learned), 2);
    EXPECT_STREQ(learned.name, "Cutoff");
    EXPECT_EQ(learned.max, 20000);

    client->ClearLearnParameter();
    EXPECT_EQ(client->GetLearnParameter(learned), -1);
    peer->Send(Value(1, 0.5f, "0.5"));
    Tick();
    EXPECT_EQ(client->GetLearnParameter(learned), 1) << "the next report is learned";
}

TEST_F(Proxy, ANegativeIndexTouchesNoParameter)
{
    BuildAndOpen();
    peer->Send(Value(-3, 0.5f, "0.5"));
    Tick();
    Quorvel::ParamInfo learned;
    EXPECT_EQ(client->GetLearnParameter(learned), -1);
    EXPECT_EQ(client->GetParameterValue(-3), 0.0f);
    // Filled beforehand, so that an empty string afterwards proves the failed call still wrote to
    // the buffer. Callers may print it without looking at the result.
    char text[33] = "x";
    EXPECT_FALSE(client->GetParameterValueString(-3, text));
    EXPECT_STREQ(text, "");
}

TEST_F(Proxy, WhileTheServerHoldsATouchTheClientsValuesAreIgnoredButTheirTextsTaken)
{
    BuildAndOpen();
    // While the touch is held, the value set by the server is the one that counts; without this
    // rule a report already on its way from the client would pull the parameter back from 0.2 to
    // 0.9.
    client->TouchParameter(0, true, 0, false);
    client->SetParameterValue(0, 0.2f, 0, false);
    peer->Send(Value(0, 0.9f, "0.9"));
    Tick();
    EXPECT_EQ(client->GetParameterValue(0), 0.2f);
    EXPECT_STREQ(client->GetParameter(0).text, "0.90");

    client->TouchParameter(0, false, 0, false);
    // The same report as before, now after the release: it is accepted, so it was the touch and
    // nothing in the message that held it off.
    peer->Send(Value(0, 0.9f, "0.9"));
    Tick();
    EXPECT_EQ(client->GetParameterValue(0), 0.9f);
}

TEST_F(Proxy, EventsOfOneParameterAndKindCollapseToTheLast)
{
    BuildAndOpen();
    // This report shares index and kind with the third and gives way to it. The kind-1 report has
    // no rival and stays, so 0.2 is applied and then overwritten by 0.3.
    peer->Send(Value(3, 0.1f, "a", 0));
    peer->Send(Value(3, 0.2f, "b", 1));
    peer->Send(Value(3, 0.3f, "c", 0));
    Tick();
    // The kind-1 report came first in the collapsed order, the last kind-0 report last.
    EXPECT_EQ(client->GetParameter(3).value, 0.3f);
    // A text that is not a number is kept as it came, unlike "0.5", which would become "0.50".
    EXPECT_STREQ(client->GetParameter(3).text, "c");
}

// --- Descriptions and hints --------------------------------------------------------------

TEST_F(Proxy, DescriptionsAreTidiedAndStored)
{
    BuildAndOpen();
    // Blanks at both ends go and each run of blanks inside becomes a single space. The numbers are
    // stored as sent, a negative minimum and a step of 0 included.
    peer->Send(Info(1, "  Filter   Cut  off\t\n", -50, 50, 0));
    Tick();
    EXPECT_EQ(client->GetParameterName(1), "Filter Cut off");
    const Quorvel::ParamInfo& info = client->GetParameter(1).info;
    EXPECT_EQ(info.min, -50);
    EXPECT_EQ(info.max, 50);
    EXPECT_EQ(info.step, 0);
    EXPECT_EQ(client->GetParameterName(9), "") << "outside the table";
}

TEST_F(Proxy, NamesBecomeTextWhateverBytesTheClientSends)
{
    BuildAndOpen();
    const std::string e = "\xC3\xA9", japanese = "\xE9\x9F\xB3";
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += japanese;
    // The name field holds 32 bytes. In the first row 31 + 2 bytes leave only the first half of
    // the é; in the second, 12 x 3 bytes leave ten whole characters and two stray bytes. In the
    // last, 32 Latin-1 bytes grow to 33 in UTF-8, so the final c is dropped. Its literal is split
    // in two because a hex escape would otherwise swallow the c as another digit.
    struct Case {
        std::string sent, stored;
        const char* why;
    } cases[] = {
        {std::string(31, 'a') + e, std::string(31, 'a'), "the client's cut left half an é"},
        {twelve, twelve.substr(0, 30), "the client's cut left part of the eleventh character"},
        {"Caf\xE9 Gr\xFC\xDF", "Caf" + e + " Gr\xC3\xBC\xC3\x9F", "Latin-1"},
        {std::string(30, 'b') + "\xE9" "c", std::string(30, 'b') + e, "Latin-1 made longer: cut at a character"},
    };
    for (int i = 0; i < 4; ++i) {
        ParamInfoEvent info = Info(i, "");
        std::memset(info.info.name, 0, sizeof info.info.name);
        // Copied straight into the field rather than through SetName, so the bytes arrive exactly
        // as written above, with no terminator when they fill all 32.
        std::memcpy(info.info.name, cases[i].sent.data(), std::min(cases[i].sent.size(), std::size_t(32)));
        peer->Send(info);
    }
    Tick();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(client->GetParameterName(i), cases[i].stored) << cases[i].why;
}

TEST_F(Proxy, DescriptionsAndHintsOutsideTheTablesCapAreDropped)
{
    BuildAndOpen();
    testing::internal::CaptureStderr();
    // Valid indices end at 2047, so -1 and 2048 are the nearest ones outside on either side.
    // Standard error is captured because a lookup at 2048 or above prints a report there, which
    // would betray an index that got through.
    for (const int index : {-1, -100000, 2048, 5000}) {
        peer->Send(Info(index, "Rogue"));
        peer->Send(Hint(index, 8));
    }
    peer->Send(Hint(1, 4));
    Tick();
    // Nothing is left to apply: the tick already took the one valid hint, and the rejected ones
    // were not kept waiting.
    EXPECT_EQ(client->ProcessParamHints(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing reached the table";
    EXPECT_FALSE(client->SupportsMixerTrackFeedback());
    EXPECT_TRUE(client->IsBankingMixer());
    // The last possible entry stays empty, so a too large index was dropped and not moved down to
    // the cap.
    EXPECT_EQ(client->GetParameterName(2047), "");
}

TEST_F(Proxy, UnterminatedTextsAreReadWithinTheirFields)
{
    BuildAndOpen();
    ParamInfoEvent info = Info(0, "");
    std::memset(info.info.name, 'N', sizeof info.info.name);
    peer->Send(info);
    ParamEvent value = Value(0, 0.5f, "");
    std::memset(value.text, 'T', sizeof value.text);
    // The bytes right behind the text are filled with another letter, so a read running past the
    // field would show X in the result instead of stopping at 32 characters.
    std::memset(value.reserved2, 'X', sizeof value.reserved2);
    peer->Send(value);
    UIEvent name = MakeUIEvent(5, 0, 0, -1);
    // The text of a UI event has 38 bytes, and a name that fills it without a terminator is kept
    // whole.
    std::memset(name.text, 'I', sizeof name.text);
    name.reserved2 = 'X';
    peer->Send(name);
    Tick();
    EXPECT_EQ(client->GetParameterName(0), std::string(32, 'N'));
    EXPECT_EQ(std::string(client->GetParameter(0).text), std::string(32, 'T'));
    EXPECT_EQ(client->GetInstanceName(), std::string(38, 'I'));
}

TEST_F(Proxy, TwoHintsForOneParameterInOneTickApplyTheLater)
{
    BuildAndOpen();
    peer->Send(Hint(2, 8));
    peer->Send(Hint(2, 3));
    Tick();
    // Both hints are for the same parameter, so the 8 must leave no trace: neither in the stored
    // hint nor in the feedback flag that it would have set.
    EXPECT_EQ(client->GetParameter(2).hint, 3);
    EXPECT_FALSE(client->SupportsMixerTrackFeedback());
}

TEST_F(Proxy, SetParamIfPossibleSetsTheLowestParameterWithTheHint)
{
    BuildAndOpen();
    // The higher index is sent first, so choosing parameter 1 shows that the search goes by index
    // and not by arrival. The chosen parameter is set to 1.0, both at the client and in the cache.
    peer->Send(Hint(3, 9));
    peer->Send(Hint(1, 9));
    Tick();
    EXPECT_TRUE(client->SetParamIfPossible(9));
    const auto requests = peer->ReceiveAll<ParamRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].index, 1);
    EXPECT_EQ(requests[0].value, 1.0f);
    EXPECT_EQ(client->GetParameterValue(1), 1.0f);
    EXPECT_FALSE(client->SetParamIfPossible(42));
}

TEST_F(Proxy, AnIndexOf2048OrMoreIsReportedAndSharesTheLastState)
{
    Build();
    testing::internal::CaptureStderr();
    // An index past the cap still gets a valid reference, so callers need no null check, but all
    // such indices share one state: what is written for 5000 is also seen at 2048.
    ParamState& state = client->GetParameter(5000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Parameter requested at index [5000]. Only 2048 parameters are supported. This will not work correctly!\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(&state, &client->GetParameter(2048));
    // Takes the second report out of the test's output; its text was already checked above.
    testing::internal::GetCapturedStderr();
}

// --- Requests to the client -----------------------------------------------------------------

TEST_F(Proxy, EachCallSendsItsRequest)
{
    BuildAndOpen();
    const std::uint64_t t77 = 77, t5 = 5, t9 = 9;
    EXPECT_TRUE(client->SetParameterValue(3, 0.25f, t77, false));
    EXPECT_TRUE(client->SetParameterValue(3, 131.0f, t5, true));
    client->TouchParameter(3, true, t9, false);
    client->TouchParameter(3, false, t9, false);
    // A negative index sends nothing, which is why five touches and values lead to only four
    // requests.
    client->TouchParameter(-1, true, t9, false);
    const auto requests = peer->ReceiveAll<ParamRequest>();
    // Values, touches and releases travel in the same record, told apart by the value: 0 to 1 sets
    // the parameter, 513 touches it and 512 releases it. The time is passed on unchanged.
    const std::vector<std::tuple<int, float, std::uint64_t>> expected = {
        {3, 0.25f, 77}, {3, 131.0f, 5}, {3, 513.0f, 9}, {3, 512.0f, 9}};
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::make_tuple(requests[i].index, requests[i].value, requests[i].time), expected[i]) << i;
    // The value 131 was sent with the last argument true. Such a value says how to move, not where
    // the parameter stands, so the cache keeps 0.25 until the client reports the result.
    EXPECT_EQ(client->GetParameterValue(3), 0.25f) << "a relative step is not cached";
    EXPECT_FALSE(client->GetParameter(3).touched);

    client->TouchParameter(2, true, t9, true);
    EXPECT_FALSE(client->GetParameter(2).touched) << "a raw touch is not recorded";
}

TEST_F(Proxy, PresetInstanceNameAndMappingStateGoToTheClientAsUIEvents)
{
    BuildAndOpen();
    client->SetCurPreset(6);
    // The proxy stores all 40 characters, while the event has room for only 38, so the client gets
    // a shortened copy.
    client->SetInstanceName(std::string(40, 'L'));
    client->SetInstanceName("");
    EXPECT_TRUE(client->SendUIEvent(MakeUIEvent(0, 1, 0, -1)));
    const auto events = peer->ReceiveAll<UIEvent>();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::make_tuple(events[0].type, events[0].arg1, events[0].arg2, events[0].value),
              std::make_tuple(2, std::uint8_t(1), std::uint8_t(1), 6));
    EXPECT_STREQ(events[0].text, "");
    EXPECT_EQ(client->GetCurrentPreset(), 6);
    EXPECT_EQ(std::make_tuple(events[1].type, events[1].arg1, events[1].arg2, events[1].value),
              std::make_tuple(5, std::uint8_t(0), std::uint8_t(0), -1));
    EXPECT_EQ(std::string(events[1].text), std::string(38, 'L'));
    EXPECT_EQ(std::string(events[2].text), std::string(38, 'L')) << "an empty name keeps the stored one";
    EXPECT_EQ(client->GetInstanceName(), std::string(40, 'L'));
    EXPECT_EQ(std::make_tuple(events[3].type, events[3].arg1, events[3].value), std::make_tuple(0, std::uint8_t(1), -1));
}

TEST_F(Proxy, AValueIsAskedForOnceUntilTheClientAnswers)
{
    BuildAndOpen();
    // Two value reads and one text read of an unknown value lead to a single request, because a
    // request stays outstanding until the client's report arrives. A request with the value -1
    // asks for the value instead of setting it.
    client->GetParameterValue(2);
    client->GetParameterValue(2);
    char text[33];
    EXPECT_FALSE(client->GetParameterValueString(2, text));
    auto requests = peer->ReceiveAll<ParamRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].index, 2);
    EXPECT_EQ(requests[0].value, -1.0f);
    EXPECT_EQ(requests[0].time, 0u);

    peer->Send(Value(2, 0.4f, "0.4"));
    Tick();
    // Makes the cached value invalid, so the next read has to ask; the answer before it cleared
    // the outstanding request that would otherwise have suppressed this one.
    client->InvalidateAll();
    client->GetParameterValue(2);
    EXPECT_EQ(peer->ReceiveAll<ParamRequest>().size(), 1u) << "asked again after the answer";
}

TEST(ProxyUnconnected, ARequestThatCannotGoOutIsReportedAndAskedAgainLater)
{
    ClientData slot;
    std::memset(static_cast<void*>(&slot), 0, sizeof slot);
    FakeServer server;
    ServerClient client(1, slot, server);
    EXPECT_FALSE(client.SetParameterValue(0, 0.5f, 0, false));
    client.InvalidateAll();
    client.GetParameterValue(0);
    // If a failed send counted as outstanding, the proxy would wait for an answer to a question
    // nobody got and never ask again.
    EXPECT_FALSE(client.GetParameter(0).requested) << "no request is outstanding";

    // The client's end appears only now, and the next read reaches it. No connection to the
    // server's socket is needed for this direction.
    RawClient peer(slot);
    client.GetParameterValue(0);
    const auto requests = peer.ReceiveAll<ParamRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value, -1.0f);
}

// --- User-interface messages from the client ------------------------------------------------

TEST_F(Proxy, APresetChangeIsStoredAndInvalidatesEveryValue)
{
    BuildAndOpen();
    peer->Send(Value(0, 0.5f, "0.5"));
    Tick();
    peer->Send(MakeUIEvent(2, 0, 0, 3, "First"));
    peer->Send(MakeUIEvent(2, 0, 0, 4, "Warm Pad"));
    Tick();
    EXPECT_EQ(client->GetCurrentPreset(), 4);
    EXPECT_EQ(client->GetCurrentPresetName(), "Warm Pad");
    // A new preset can change any parameter, so the cached 0.5 no longer counts and the next read
    // asks the client.
    EXPECT_FALSE(client->GetParameter(0).valid);
    client->GetParameterValue(0);
    EXPECT_EQ(peer->ReceiveAll<ParamRequest>().size(), 1u);
}

TEST_F(Proxy, AParameterCountChangeResizesTheTableAndAsksForEveryDescription)
{
    BuildAndOpen();
    peer->Send(Info(3, "Last"));
    peer->Send(Value(0, 0.5f, "0.5"));
    Tick();
    // Shrinks the table from four to two before the event announces it. The old description of
    // parameter 3 must vanish, and the value of parameter 0 is invalid although its index still
    // exists.
    slot.numParameters = 2;
    peer->Send(MakeUIEvent(3, 0, 0, 0));
    Tick();
    EXPECT_EQ(Indices(peer->ReceiveAll<ParamInfoRequest>()), Range(2));
    EXPECT_EQ(client->GetParameterName(3), "");
    // The open did not sort; this one call comes from the count change.
    EXPECT_EQ(server.sorts, 1);
    EXPECT_FALSE(client->GetParameter(0).valid);
}

TEST_F(Proxy, InstanceNamesGUIDsAndFileNames)
{
    BuildAndOpen();
    const Quorvel::GUID instance("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    // The rows build on each other: each lists the state expected after its message and all before
    // it. An empty name and texts that are no GUID change nothing; the second rejected GUID is one
    // digit short, with 11 instead of 12 in its last group.
    const struct {
        UIEvent event;
        std::string instanceName;
        Quorvel::GUID instanceGUID;
        std::string fileName;
    } steps[] = {
        {MakeUIEvent(5, 0, 0, -1, "Lead"), "Lead", {}, "Synth"},
        {MakeUIEvent(5, 0, 0, -1, ""), "Lead", {}, "Synth"},
        {MakeUIEvent(6, 0, 0, -1, "not a GUID"), "Lead", {}, "Synth"},
        {MakeUIEvent(6, 1, 0, -1, instance.ToString()), "Lead", instance, "Synth"},
        {MakeUIEvent(6, 1, 0, -1, "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE}"), "Lead", instance, "Synth"},
        {MakeUIEvent(7, 0, 0, -1, "Nuendo"), "Lead", instance, "Cubase"},
        {MakeUIEvent(7, 0, 0, -1, "Other Synth"), "Lead", instance, "Other Synth"},
    };
    for (const auto& step : steps) {
        // Every step gets its own tick, so that two messages of the same type do not collapse into
        // one.
        peer->Send(step.event);
        Tick();
        EXPECT_EQ(client->GetInstanceName(), step.instanceName) << step.event.type << " " << step.event.text;
        EXPECT_EQ(client->GetInstanceGUID(), step.instanceGUID) << step.event.type << " " << step.event.text;
        EXPECT_EQ(client->GetFileName(), step.fileName) << step.event.type << " " << step.event.text;
    }
}

TEST_F(Proxy, TransportMessagesAreCollapsedAndHandedToTheServer)
{
    BuildAndOpen();
    peer->Send(TransportEvent{0, 1.0f});
    peer->Send(TransportEvent{1, 1.0f});
    peer->Send(TransportEvent{0, 0.0f});
    Tick();
    ASSERT_EQ(server.transports.size(), 2u);
    // Transport 0 was pressed before transport 1 and released after it. Its first event gives way
    // and its last one keeps its own place, so transport 1 now comes first.
    EXPECT_EQ(server.transports[0].transport, 1);
    EXPECT_EQ(server.transports[1].transport, 0);
    EXPECT_EQ(server.transports[1].value, 0.0f);
}

// --- Liveness -----------------------------------------------------------------------------------

TEST_F(Proxy, AClientWhoseConnectedProcessDiedIsRemovedOnTheEleventhTickWhateverItsSlotSays)
{
    // The process is the one the system saw connect, not what the client wrote.
    for (const int written : {getpid(), 1, 0}) {
        SCOPED_TRACE(written);
        server.removed.clear();
        server.transports.clear();
        // The old proxy must be gone before a new one takes over the slot, as its destructor frees
        // the id there.
        client.reset();
        peer = std::make_unique<RawClient>(slot);
        client = std::make_unique<ServerClient>(kId, slot, server);
        // The peer is not connected here. Instead a process that has already ended is the one that
        // connected to the server's socket, while the slot names a live process, process 1 or
        // none.
        ASSERT_GT(Testing::DeadPeerOf(ReadQueuePath(slot.serverQueue)), 0);
        client->Open("Synth", kType);
        slot.processId = written;
        // The process is looked at on the eleventh tick and not before, so ten ticks must pass
        // without a removal.
        for (int tick = 1; tick <= 10; ++tick)
            Tick();
        EXPECT_TRUE(server.removed.empty());
        Tick();
        EXPECT_EQ(server.removed, std::vector<int>{kId});
    }
}

TEST_F(Proxy, AClientThatNeverConnectsIsRemovedAfterTheGracePeriod)
{
    // Installed before the proxy is built, so that the proxy's start is measured on the same clock
    // that the test advances.
    Testing::FakeClock clock;
    peer = std::make_unique<RawClient>(slot);
    client = std::make_unique<ServerClient>(kId, slot, server);
    slot.processId = getpid();  // a live process in the slot changes nothing
    clock.AdvanceMs(ServerClient::kProcessIdGraceMs - 1000);
    // Twenty-two ticks take in two of the checks that come on every eleventh tick, so the client
    // is kept by the time limit and not by a check that did not happen.
    for (int tick = 0; tick < 22; ++tick)
        Tick();
    EXPECT_TRUE(server.removed.empty()) << "still within the time a registration may take";
    // From 1000 ms before the end of the period to 1000 ms after it; the eleven ticks that follow
    // hold exactly one check, hence one removal.
    clock.AdvanceMs(2000);
    for (int tick = 0; tick < 11; ++tick)
        Tick();
    EXPECT_EQ(server.removed, std::vector<int>{kId});

    // One that connects in time is tested like any other from then on.
    server.removed.clear();
    client.reset();
    Build();
    clock.AdvanceMs(ServerClient::kProcessIdGraceMs / 2);
    Pump();
    // The clock now stands at one and a half periods since the build. Having connected in the
    // first half, the client is judged by its process, which is alive.
    clock.AdvanceMs(ServerClient::kProcessIdGraceMs);
    for (int tick = 0; tick < 22; ++tick)
        Tick();
    EXPECT_TRUE(server.removed.empty());
}

TEST_F(Proxy, WhatTheClientWritesIntoItsSlotIdChangesNotWhoItIs)
{
    BuildAndOpen();
    // Takes in the peer's connection, without which the proxy would not know which process to
    // compare the slot with.
    Pump();
    for (const int written : {-1, kId + 1, 0x7FFFFFFF}) {
        // The client can write to this memory at any time, so the proxy goes by the id it was
        // built with, and the slot's copy is only compared with it and restored.
        slot.id = written;
        EXPECT_EQ(client->GetID(), kId);
        EXPECT_FALSE(client->SlotIsItsOwn()) << written;
        Tick();
        EXPECT_EQ(slot.id, kId) << "put back by the tick";
        EXPECT_TRUE(client->SlotIsItsOwn());
    }
    slot.processId = 1;
    EXPECT_FALSE(client->SlotIsItsOwn()) << "not the process that connected";
    slot.processId = getpid();
    EXPECT_TRUE(client->SlotIsItsOwn());
}

// --- Robustness -----------------------------------------------------------------------------------

TEST_F(Proxy, GarbageOnTheSocketIsSurvived)
{
    BuildAndOpen();
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    std::vector<unsigned char> bytes(64 * 1024);
    for (unsigned char& b : bytes)
        b = std::uint8_t(random());
    // Frames of every type the proxy reads, with random contents.
    for (std::size_t at = 0; at + 60 < bytes.size(); at += 60) {
        // The first byte lies in 1 to 6, and the second is 58, the 60-byte step less these two
        // bytes. The 64 KB hold 1092 such frames and 16 random bytes, so the stream also ends in
        // the middle of a frame.
        bytes[at] = std::uint8_t(1 + random() % 6);
        bytes[at + 1] = 58;
    }
    testing::internal::CaptureStderr();
    peer->SendBytes(bytes.data(), bytes.size());
    for (int tick = 0; tick < 5; ++tick)
        Tick();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(server.removed.empty());
    // Random count changes may have come in, and whatever they did, the table stays within its
    // cap.
    EXPECT_LE(client->GetNumParameters(), ServerClient::kMaxParameters);
}

TEST_F(Proxy, TheMainThreadReadsTextsWhileTheServerThreadChangesThem)
{
    BuildAndOpen();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::size_t total = 0;
        // A reader that the scheduler ran only after the last change still reads once.
        bool last = false;
        do {
            // Read before the texts, not after them: the round that sees the flag set then still
            // reads the texts as the last change left them.
            last = done.load();
            total += client->GetCurrentPresetName().size() + client->GetInstanceName().size() +
                     client->GetFileName().size() + client->GetClientName().size();
            total += client->ShouldShowInBrowser() ? 1 : 0;
        } while (!last);
        EXPECT_GT(total, 0u);
    });
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 17 to 37: they fit the 38-byte text of the event and vary from round to
        // round, so the strings being read are given new contents of a different size.
        const std::string name(std::size_t(17 + round % 21), char('a' + round % 26));
        peer->Send(MakeUIEvent(2, 0, 0, round, name));
        peer->Send(MakeUIEvent(5, 0, 0, -1, name));
        peer->Send(MakeUIEvent(7, 0, 0, -1, name));
        Tick();
    }
    // Must come before the join, as the reader ends only once it has seen this flag.
    done = true;
    reader.join();
    EXPECT_EQ(client->GetCurrentPreset(), 299);
}

// --- The connected list and the delegate's callback ----------------------------------------------

namespace {

void CountCall(void* context)
{
    ++*static_cast<int*>(context);
}

} // namespace

TEST(ConnectedList, KeepsOneEntryPerConnectionAndCallsTheDelegateEachTime)
{
    const Quorvel::GUID type("{0F0F0F0F-1111-2222-3333-444444444444}");
    int calls = 0;
    ServerClient::SetConnectionCallback(&calls, &CountCall);
    ServerClient::OnClientConnection(type, true);
    ServerClient::OnClientConnection(type, true);
    ServerClient::OnClientConnection(type, false);
    // The list counts connections, not types: two opens of one type make two entries, and a close
    // takes away one.
    EXPECT_TRUE(ServerClient::IsConnected(type)) << "one of the two is still open";
    ServerClient::OnClientConnection(type, false);
    EXPECT_FALSE(ServerClient::IsConnected(type));
    ServerClient::OnClientConnection(type, false);
    // Two connections and three disconnections. The last one found no entry to remove and was
    // reported all the same.
    EXPECT_EQ(calls, 5);

    // The callback holds the address of a local variable and is static state, so it has to be
    // cleared before this test returns.
    ServerClient::SetConnectionCallback(nullptr, nullptr);
    ServerClient::OnClientConnection(type, true);
    EXPECT_EQ(calls, 5) << "no delegate, no call";
    // Takes the entry off again, so that the shared list is left as it was found for the tests
    // that follow.
    ServerClient::OnClientConnection(type, false);
}
