// Update and the reports of a connected client: the server's requests, presets,
// user-interface and transport messages, and the hand-off between threads.
#include "ClientSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

namespace {

using ClientTests::ClientSession;
using ClientTests::RecordingClient;
using ClientTests::RunInChild;
using Sets = std::vector<std::pair<int, float>>;


// Requests queued before one Update, and what reaches SetParamValue.
struct CollapseCase {
    std::vector<ParamRequest> requests;
    Sets sets;
};

const CollapseCase kCollapses[] = {
    {{{5, 0.2f, 1}, {5, 0.7f, 2}, {5, 129.0f, 3}}, {{5, 0.7f}, {5, 129.0f}}},
    {{{5, 129.0f, 1}, {5, 0.7f, 2}}, {{5, 129.0f}, {5, 0.7f}}},
    {{{5, 0.2f, 1}, {6, 0.3f, 2}, {5, 0.9f, 3}}, {{6, 0.3f}, {5, 0.9f}}},
    {{{1, 0.0f, 1}, {1, 256.0f, 2}, {1, 256.5f, 3}, {1, 512.0f, 4}, {1, 513.0f, 5}}, {{1, 0.0f}, {1, 256.0f}}},
    // Touch, value and release together: the value is not lost to the release.
    {{{2, 513.0f, 1}, {2, 0.4f, 2}, {2, 512.0f, 3}}, {{2, 0.4f}}},
    {{{-1, 0.5f, 1}, {8, 0.5f, 2}, {3, -1.0f, 3}}, {}},
};

class RequestCollapse : public ::testing::TestWithParam<CollapseCase> {};

} // namespace

TEST_P(RequestCollapse, OnlyTheLatestAbsoluteValuePerParameterReachesTheClient)
{
    const CollapseCase& c = GetParam();
    RunInChild([&] {
        ClientSession session;
        for (const ParamRequest& request : c.requests)
            session.server.Send(session.id, request);
        session.Update();
        EXPECT_EQ(session.client.Sets(), c.sets);
    });
}

INSTANTIATE_TEST_SUITE_P(Table, RequestCollapse, ::testing::ValuesIn(kCollapses),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ParamRequests, SetsAreEchoedTouchesPassedOnAndQueriesAnswered)
{
    RunInChild([] {
        ClientSession session;
        session.Settle();
        session.client.SetValue(2, 0.5f);
        session.Deliver(ParamRequest{1, 0.75f, 100});
        session.Deliver(ParamRequest{2, 131.0f, 200});  // three steps up
        session.Deliver(ParamRequest{3, -1.0f, 300});
        session.Deliver(ParamRequest{4, 513.0f, 400});
        session.Deliver(ParamRequest{4, 600.0f, 500});
        session.Update();
        session.Sync();

        EXPECT_EQ(session.client.Sets(), (Sets{{1, 0.75f}, {2, 131.0f}}));
        EXPECT_EQ(session.client.Touches(), (std::vector<std::pair<int, bool>>{{4, true}, {4, false}}));
        EXPECT_EQ(session.connection->GetLastEventTime(), 500u);
        const auto events = session.server.Received<ParamEvent>(session.id);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].index, 1);
        EXPECT_EQ(events[0].kind, 1);
        EXPECT_FLOAT_EQ(events[0].value, 0.75f);
        EXPECT_STREQ(events[0].text, "0.750");
        EXPECT_EQ(events[1].index, 2);
        EXPECT_EQ(events[1].kind, 1);
        EXPECT_FLOAT_EQ(events[1].value, 0.53f) << "a relative step echoes where it took the parameter";
        EXPECT_STREQ(events[1].text, "0.530");
        EXPECT_EQ(events[2].index, 3);
        EXPECT_EQ(events[2].kind, 1);
        EXPECT_FLOAT_EQ(events[2].value, 0.5f);
    });
}

// The server asks for every parameter as soon as it has opened the client, which may
// still be inside Initialize on another thread: what it asked meanwhile is answered once
// the open call has ended, so the controller starts from the real values.
TEST(ParamRequests, RequestsAnsweredBeforeTheOpenCallEndedAreAnsweredOnceItEnded)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.params = 4;
        ClientSession session(config, false);
        session.client.SetValue(1, 0.8f);
        session.client.SetValue(2, 0.3f);
        session.server.Send(session.id, ParamInfoRequest{1});
        session.server.Send(session.id, ParamRequest{2, -1.0f, 0});
        session.server.Send(session.id, ParamRequest{3, 0.25f, 0});
        session.Update();
        EXPECT_EQ(session.client.Sets(), (Sets{{3, 0.25f}}));
        ASSERT_TRUE(session.connection->Initialize());
        session.Update();
        session.Sync();
        std::map<int, float> values;
        for (const ParamEvent& event : session.server.Received<ParamEvent>(session.id))
            values[event.index] = event.value;
        EXPECT_EQ(values, (std::map<int, float>{{1, 0.8f}, {2, 0.3f}, {3, 0.25f}}));
        ASSERT_EQ(session.server.Received<ParamInfoEvent>(session.id).size(), 1u);
        EXPECT_EQ(session.server.Received<ParamInfoEvent>(session.id)[0].index, 1);
    });
}

TEST(ParamRequests, AnAppleClientIsNotEchoedButItsValuesAreStillAnswered)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.mfr = "Apple";
        ClientSession session(config);
        session.Settle();
        session.Deliver(ParamRequest{1, 0.75f, 1});
        session.Deliver(ParamRequest{2, -1.0f, 2});
        session.Update();
        session.Sync();
        EXPECT_EQ(session.client.Sets(), (Sets{{1, 0.75f}}));
        const auto events = session.server.Received<ParamEvent>(session.id);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].index, 2);
    });
}

TEST(SendEvent, ReportsTheValueWithTheKindOfItsCause)
{
    RunInChild([] {
        ClientSession session;
        session.Settle();
        // A report made from inside SetParamValue counts as caused by the server.
        session.client.OnSet([&](int index, float) { session.connection->SendEvent(index + 1, false); });
        session.client.SetValue(4, 0.125f);
        session.connection->SendEvent(4, false);
        session.connection->SendEvent(4, true);
        session.connection->SendEvent(99, true);  // out of range
        session.Deliver(ParamRequest{2, 0.5f, 1});
        session.Update();
        session.Sync();
        const auto events = session.server.Received<ParamEvent>(session.id);
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(std::make_pair(events[0].index, int(events[0].kind)), std::make_pair(4, 0));
        EXPECT_FLOAT_EQ(events[0].value, 0.125f);
        EXPECT_EQ(std::make_pair(events[1].index, int(events[1].kind)), std::make_pair(4, 1));
        EXPECT_EQ(std::make_pair(events[2].index, int(events[2].kind)), std::make_pair(3, 1));
        EXPECT_EQ(std::make_pair(events[3].index, int(events[3].kind)), std::make_pair(2, 1));
    });
}

TEST(SendEvent, AReportThatFindsAnotherThreadInsideUpdateIsSentByTheNextUpdate)
{
    RunInChild([] {
        ClientSession session;
        session.Settle();
        std::mutex lock;
        std::condition_variable changed;
        bool inside = false, release = false;
        session.client.OnSet([&](int, float) {
            std::unique_lock<std::mutex> hold(lock);
            inside = true;
            changed.notify_all();
            changed.wait(hold, [&] { return release; });
        });
        session.Deliver(ParamRequest{1, 0.5f, 1});
        std::thread updater([&] { session.connection->Update(); });
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return inside; });
        }
        session.connection->SendEvent(6, false);
        session.connection->SendEvent(6, false);
        session.connection->Update();  // busy: returns at once
        {
            std::lock_guard<std::mutex> hold(lock);
            release = true;
        }
        changed.notify_all();
        updater.join();
        session.client.OnSet(nullptr);
        session.Sync();
        EXPECT_EQ(session.server.Received<ParamEvent>(session.id).size(), 1u) << "only the echo of the set";

        session.Update();
        session.Sync();
        const auto events = session.server.Received<ParamEvent>(session.id);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].index, 6);
        EXPECT_EQ(events[1].kind, 0);
    });
}

TEST(Presets, TheClientsPresetIsPolledOnEveryEleventhUpdate)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.presets = 8;
        ClientSession session(config);
        session.Settle();
        session.client.SetReportedPreset(3, std::string(50, 'p'));
        session.Update(10);
        session.Sync();
        EXPECT_TRUE(ClientTests::OfType(session.server.Received<UIEvent>(session.id), 2).empty());
        session.Update(1);
        session.Update(11);  // unchanged: not reported again
        session.Sync();
        auto presets = ClientTests::OfType(session.server.Received<UIEvent>(session.id), 2);
        ASSERT_EQ(presets.size(), 1u);
        EXPECT_EQ(presets[0].value, 3);
        EXPECT_EQ(presets[0].arg1, 1);
        EXPECT_EQ(presets[0].arg2, 1);
        EXPECT_EQ(std::string(presets[0].text), std::string(38, 'p'));

        // The server selects 4: the next poll reports the client's preset even though
        // its number is the one asked for; until then further selections wait.
        session.client.SetReportedPreset(4, "Four");
        session.Deliver(MakeUIEvent(2, 1, 1, 4));
        session.Update();
        session.Deliver(MakeUIEvent(2, 1, 1, 5));
        session.Update(10);
        session.Sync();
        EXPECT_EQ(session.client.PresetsSet(), std::vector<int>{4});
        presets = ClientTests::OfType(session.server.Received<UIEvent>(session.id), 2);
        ASSERT_EQ(presets.size(), 2u);
        EXPECT_EQ(presets[1].value, 4);
        EXPECT_STREQ(presets[1].text, "Four");
        session.Deliver(MakeUIEvent(2, 1, 1, 4));  // the current one
        session.Update();
        session.Deliver(MakeUIEvent(2, 1, 1, -1));
        session.Update();
        EXPECT_EQ(session.client.PresetsSet(), std::vector<int>{4});
    });
}

TEST(Presets, AClientWithoutACurrentPresetDoesNotLockOutTheServersSelections)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.presets = 8;
        ClientSession session(config);
        session.Update(11);  // reports nothing: no preset
        session.Deliver(MakeUIEvent(2, 1, 1, 4));
        session.Update(11);  // the client still reports none
        session.Deliver(MakeUIEvent(2, 1, 1, 5));
        session.Update();
        EXPECT_EQ(session.client.PresetsSet(), (std::vector<int>{4, 5}));
    });
}

TEST(Presets, UncountedPresetsAreReportedAtEveryPollAndEverySelectionPassed)
{
    RunInChild([] {
        RecordingClient::Config uncounted;
        uncounted.presets = -67;
        ClientSession session(uncounted);
        session.Settle();
        session.client.SetReportedPreset(3, "Three");
        session.Update(33);
        session.Deliver(MakeUIEvent(2, 1, 1, 7));
        session.Update();
        session.Deliver(MakeUIEvent(2, 1, 1, 7));
        session.Update();
        session.Sync();
        EXPECT_EQ(ClientTests::OfType(session.server.Received<UIEvent>(session.id), 2).size(), 3u);
        EXPECT_EQ(session.client.PresetsSet(), (std::vector<int>{7, 7}));
    });
}

TEST(Presets, AClientWithNoPresetsNeverReportsOne)
{
    RunInChild([] {
        ClientSession session;
        session.Settle();
        session.client.SetReportedPreset(3, "Three");
        session.Update(44);
        session.Sync();
        EXPECT_TRUE(ClientTests::OfType(session.server.Received<UIEvent>(session.id), 2).empty());
    });
}

TEST(UserInterface, TheServersMessagesAreAppliedOrSentBack)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.withEditor = true;
        config.transports = 0x7F;
        ClientSession session(config);
        session.Settle();
        session.Deliver(MakeUIEvent(0, 1, 0, -1));
        session.Deliver(MakeUIEvent(1, 1, 1, -1));
        session.Deliver(MakeUIEvent(5, 0, 0, -1, "Renamed"));
        session.Deliver(MakeUIEvent(7, 3, 4, 9, std::string(38, 'x')));
        session.Deliver(MakeUIEvent(12, 0, 0, 1));
        session.Deliver(TransportEvent{TRANSPORT_STOP, 1.0f});
        session.Deliver(TransportEvent{42, 1.0f});
        session.Deliver(TransportEvent{TRANSPORT_STOP, 0.0f});
        session.Deliver(ParamInfoRequest{2});
        session.Deliver(ParamInfoRequest{4});
        session.Deliver(ParamInfoRequest{2});
        session.Update();
        session.Sync();

        EXPECT_TRUE(session.connection->Quorvel());
        EXPECT_TRUE(session.connection->Learn());
        EXPECT_TRUE(session.connection->LearnOnce());
        EXPECT_EQ(session.client.EditorCalls().quorvelChanges, 1);
        EXPECT_EQ(session.client.EditorCalls().learnChanges, 1);
        EXPECT_EQ(session.client.SavedInstanceNames(), std::vector<std::string>{"Renamed"});
        EXPECT_EQ(session.client.Transports(),
                  (std::vector<std::pair<int, float>>{{TRANSPORT_STOP, 1.0f}, {TRANSPORT_STOP, 0.0f}}));

        const auto sent = session.server.Received<UIEvent>(session.id);
        ASSERT_EQ(sent.size(), 3u) << "types 7 and 12 come back, then the sync; 0, 1 and 5 do not";
        EXPECT_EQ(sent[0].type, 7);
        EXPECT_EQ(sent[0].arg1, 3);
        EXPECT_EQ(sent[0].arg2, 4);
        EXPECT_EQ(sent[0].value, 9);
        EXPECT_EQ(std::string(sent[0].text), std::string(38, 'x'));
        EXPECT_EQ(sent[1].type, 12);
        const auto infos = session.server.Received<ParamInfoEvent>(session.id);
        ASSERT_EQ(infos.size(), 2u);
        EXPECT_EQ(infos[0].index, 4) << "one description per index, in order of the last request";
        EXPECT_EQ(infos[1].index, 2);
    });
}

TEST(LearnState, EnablingLearnSwitchesMappingOnFirstAndTogglingChangesOnlyWhatDiffers)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.withEditor = true;
        ClientSession session(config);
        session.Settle();
        session.connection->EnableLearn(true, false);
        session.connection->ToggleLearn(true);   // learning: only the mode changes
        session.connection->ToggleLearn(true);   // same mode: learning stops
        session.connection->EnableQuorvel(false);
        session.Sync();
        std::vector<std::tuple<int, int, int>> sent;
        for (const UIEvent& e : session.server.Received<UIEvent>(session.id))
            sent.emplace_back(e.type, e.arg1, e.arg2);
        EXPECT_EQ(sent, (std::vector<std::tuple<int, int, int>>{
                            {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}, {4, 1, 1}}));
        EXPECT_FALSE(session.connection->Quorvel());
        EXPECT_FALSE(session.connection->Learn());
        EXPECT_EQ(session.client.EditorCalls().quorvelChanges, 2);
        EXPECT_EQ(session.client.EditorCalls().learnChanges, 4);
    });
}

TEST(Transport, OnlySupportedTransportsAreReported)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.transports = 1u << TRANSPORT_RECORD;
        ClientSession session(config);
        session.connection->SendTransport(TRANSPORT_PLAY, 1.0f);
        session.connection->SendTransport(TRANSPORT_RECORD, 1.0f);
        session.Sync();
        const auto sent = session.server.Received<TransportEvent>(session.id);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].transport, TRANSPORT_RECORD);
        EXPECT_FLOAT_EQ(sent[0].value, 1.0f);
    });
}

// The connection's loop thread parses a stream of requests while another thread runs
// Update and a third reports values: every relative step arrives exactly once and the
// last absolute value of each parameter wins.
TEST(Threads, UpdateOnAnotherThreadAgainstIncomingFramesUnderLoad)
{
    RunInChild([] {
        RecordingClient::Config config;
        config.params = 4;
        ClientSession session(config);
        constexpr int kRounds = 3000;
        constexpr float kLast = 0.25f;
        std::atomic<bool> sent{false}, stop{false};
        std::thread sender([&] {
            for (int i = 0; i < kRounds; ++i) {
                session.server.Send(session.id, ParamRequest{i % 3, float(i % 100) / 100.0f, std::uint64_t(i)});
                session.server.Send(session.id, ParamRequest{3, 129.0f, std::uint64_t(i)});
            }
            session.server.Send(session.id, ParamRequest{0, kLast, 0});
            sent = true;
        });
        std::thread updater([&] {
            while (!stop) {
                session.connection->Update();
                std::this_thread::yield();
            }
        });
        std::thread reporter([&] {
            while (!stop) {
                session.connection->SendEvent(1, false);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        auto relativeSteps = [&] {
            const Sets sets = session.client.Sets();
            return std::count_if(sets.begin(), sets.end(), [](const auto& set) { return set.first == 3; });
        };
        auto lastOfParamZero = [&] {
            const Sets sets = session.client.Sets();
            for (auto it = sets.rbegin(); it != sets.rend(); ++it)
                if (it->first == 0)
                    return it->second;
            return -1.0f;
        };
        const bool done = ClientTests::WaitUntil([&] {
            session.Pump();
            return sent && relativeSteps() == kRounds && lastOfParamZero() == kLast;
        }, std::chrono::seconds(60));
        stop = true;
        sender.join();
        updater.join();
        reporter.join();
        EXPECT_TRUE(done);
        EXPECT_EQ(relativeSteps(), kRounds) << "every relative step arrives exactly once";
    }, 90);
}

TEST(Threads, InAProgramThatSharesItsLoopsUpdateLeavesTheLoopToTheProgram)
{
    RunInChild([] {
        ClientSession session;
        ASSERT_TRUE(session.server.Send(session.id, ParamRequest{1, 0.5f, 1}));
        // Time for the frame to arrive: it waits in the socket until the program's loop runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        session.connection->Update();
        EXPECT_TRUE(session.client.Sets().empty()) << "Update ran the program's loop";
        session.Update();
        EXPECT_EQ(session.client.Sets(), (Sets{{1, 0.5f}}));
    });
}
