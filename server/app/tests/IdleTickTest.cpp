// The server thread on the real clock, on the in-memory MIDI service: with nothing due
// it sleeps through its ticks, whatever comes due wakes it at once, and a client brings
// the 5 ms ticks back. The idle tick is a minute away in the cases of waking, so that
// only the wake serves them within the waits.
#include "server/app/QuorvelAppImpl.h"
#include "server/app/tests/AppTestSupport.h"
#include "server/core/ServerThread.h"

#include "platform/core/RunLoop.h"
#include "platform/core/SharedWordWatch.h"
#include "platform/midi/MemoryBackend.h"
#include "server/protocol/SharedRecord.h"
#include "server/view/ViewEvent.h"
#include "server/view/ViewWindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

using namespace AppTest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMinuteMs = 60000;
// A thread that ticks every 5 ms ticks within this, even on a loaded machine.
constexpr auto kQuietFor = std::chrono::milliseconds(150);

// The application started on the in-memory MIDI service with its first scan done.
struct IdleServer {
    explicit IdleServer(int idleTickMs)
    {
        app->GetServerThread().SetIdleTickForTesting(idleTickMs);
        StartAndScan();
    }
    ~IdleServer() { app->OnExit(); }
    ServerThread& Thread() { return app->GetServerThread(); }

    Environment env;
    LaunchRecorder launches;
    Platform::MemoryBackend world;
    QuorvelAppImpl* app = QuorvelAppImpl::Get();
};

// Whether the thread stops ticking (kQuietFor without a tick) within the watchdog.
bool FallsQuiet(const ServerThread& thread)
{
    std::uint64_t last = thread.Ticks();
    Clock::time_point since = Clock::now();
    return Testing::WaitUntil([&] {
        if (const std::uint64_t now = thread.Ticks(); now != last) {
            last = now;
            since = Clock::now();
        }
        return Clock::now() - since >= kQuietFor;
    }, kWaitWatchdog);
}

// A client's add request as the client library raises it; whether the server answered.
bool AddClient(bool ring)
{
    ServerData& registry = Registry();
    AtomicStore(registry.result, 1);
    AtomicStore(registry.addRequest, 1);
    if (ring)
        Platform::SharedWordWatch::Ring(&registry.addRequest);
    return Testing::WaitUntil([&] { return AtomicLoad(registry.addRequest) == 0; }, kWaitWatchdog) &&
           AtomicLoad(registry.result) == 0;
}

} // namespace

TEST(IdleTick, AnIdleServerThreadFallsQuietAndAClientBringsTheFiveMillisecondTicksBack)
{
    RunInChild([] {
        IdleServer server(kMinuteMs);
        ServerThread& thread = server.Thread();
        EXPECT_TRUE(FallsQuiet(thread)) << "nothing is due: no device, no client, no request";

        ASSERT_TRUE(AddClient(true));
        const std::uint64_t before = thread.Ticks();
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(Testing::WaitUntil([&] { return thread.Ticks() >= before + 10; }, kWaitWatchdog))
            << "a client is served every tick";
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    });
}

TEST(IdleTick, WhatComesDueWakesAnIdleServerThreadAtOnce)
{
    RunInChild([] {
        IdleServer server(kMinuteMs);
        ServerThread& thread = server.Thread();
        QuorvelAppImpl* app = server.app;
        std::atomic<bool> ran{false};
        std::uint64_t ticks = 0;
        const auto ticked = [&] { return thread.Ticks() > ticks; };
        struct Case {
            const char* what;
            std::function<void()> make;
            std::function<bool()> served;
        };
        const Case cases[] = {
            {"a call posted to the thread", [&] { thread.Post([&] { ran = true; }); }, [&] { return ran.load(); }},
            {"a timer of the thread's run loop, due after the call that set it",
             [&] {
                 ran = false;
                 thread.Post([&] { Platform::RunLoop::Current().AddTimer(20, 0, [&] { ran = true; }); });
             },
             [&] { return ran.load(); }},
            {"the start-up view asked for", [&] { app->ShowHelp(); }, ticked},
            {"a view command from the main thread",
             [&] { app->GetViewWindow().EnqueueEvent(View::Event{0, 0, "", -1}); }, ticked},
            {"a change of the MIDI ports",
             [&] {
                 AtomicStore(MidiClientBlock().rescanRequest, std::uint8_t(0));
                 app->OnDeviceChangeMessage();
             },
             [] { return AtomicLoad(MidiClientBlock().rescanRequest) == 1; }},
            // Last: the client keeps the thread ticking.
            {"a client's request, rung as the client library rings it", [] { EXPECT_TRUE(AddClient(true)); },
             [] { return AtomicLoad(Registry().numClients) == 1; }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(FallsQuiet(thread));
            ticks = thread.Ticks();
            c.make();
            EXPECT_TRUE(Testing::WaitUntil(c.served, kWaitWatchdog));
        }
    });
}

TEST(IdleTick, ARequestNobodyRangIsServedByTheIdleTick)
{
    RunInChild([] {
        IdleServer server(300);
        ASSERT_TRUE(FallsQuiet(server.Thread()));
        EXPECT_TRUE(AddClient(false)) << "a client of a build that does not ring still registers";
    });
}
