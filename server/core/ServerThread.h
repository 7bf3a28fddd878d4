#pragma once
// The server thread: it owns the client registry's server object, opens the device list
// and the transports, then ticks (a tick, then a 5 ms sleep that serves the thread's
// run-loop sources) until asked to stop, and finally shuts devices, clients and
// transports down. Work ends the sleep at once and ticks early: a run-loop source that
// became ready (a client's socket, a posted call) or the process's work signal (MIDI and
// USB input queued for a device, a view command, a request flag). Work that the coming
// tick takes anyway raises no signal (input before the tick's input step, a view command
// the thread queued itself): the tick that takes it is not followed by one more for it.
// An early tick leaves the 5 ms ticks where they were, and everything timed in a tick
// counts the clock's elapsed milliseconds, so early ticks change no timing.
// A tick that leaves nothing due (no device, no client, no request in the registry, no
// page that ticks, no flag) sleeps through to the idle tick a second later instead: all
// else that would come due wakes the thread (sources and timers of its loop, the work
// signal), and a client that raises a request rings the registry's request word, which
// a watch of the registry turns into the work signal. Where the system cannot watch
// shared words, the thread ticks every 5 ms as before.
//
// Thread contract:
// - Constructed and destroyed on the main thread; the destructor stops and joins the
//   thread when it still runs, before anything the thread uses goes.
// - RequestStop, RequestStartupView and SetDeviceChanged: any thread; each sets an
//   atomic flag that the next tick sees.
// - GetMidiInputs and GetMidiOutputs: any thread; copies taken under a lock, so the
//   main thread's menus never ask the MIDI layer, which belongs to the server thread.
// - Everything else runs on the server thread (Update, UpdatePorts, the body).
#include "midi/ProcessThread.h"
#include "platform/core/SharedWordWatch.h"
#include "server/app/QuorvelApp.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {
class RunLoop;
}

class QuorvelAppImpl;
class QuorvelServer;
class ViewWindow;

// A port of the last scan, with whether the user's port menus leave it out.
struct MidiPortEntry {
    MidiInfo info;
    bool hidden = false;
};

class ServerThread : public Process::Thread {
public:
    // Creates the server object, and with it the registry. Nothing runs yet.
    ServerThread(ViewWindow& window, QuorvelAppImpl& app);
    ~ServerThread() override;

    QuorvelServer& GetServer() { return *m_Server; }

    void RequestStop() { Raise(m_StopRequest); }
    void RequestStartupView() { Raise(m_StartupViewRequest); }
    void SetDeviceChanged() { Raise(m_DeviceChanged); }
    // A network peer came or went: rescanned at the next tick without the ports' pause.
    void SetPeersChanged() { Raise(m_PeersChanged); }

    // Waits up to ms milliseconds (real time) for the body to end; true when it has.
    bool WaitUntilEnded(int ms);

    std::vector<MidiPortEntry> GetMidiInputs() const;
    std::vector<MidiPortEntry> GetMidiOutputs() const;

    // Queues work for the server thread's next tick; false when the thread has not
    // started (the work is dropped). Any thread.
    bool Post(std::function<void()> work);

    // One tick.
    void Update();
    // Ticks so far; any thread.
    std::uint64_t Ticks() const { return m_Ticks.load(); }
    // Tests: the pause after a tick with nothing due, before the thread starts.
    void SetIdleTickForTesting(int ms) { m_IdleTickMs = ms; }
    // Rebuilds the two port lists.
    void UpdatePorts();
    // The device scan after a change, the port lists and the application's follow-up.
    void ScanDevices();

    // Milliseconds since the previous reading, which becomes nowMs: never negative, at
    // most INT32_MAX. The first reading (previous 0) gives the clock itself.
    static long Elapsed(std::int64_t& previousMs, std::int64_t nowMs);

    static constexpr int kTickSleepMs = 5;
    // The pause after a tick with nothing due.
    static constexpr int kIdleTickMs = 1000;
    static constexpr int kDeviceChangePauseMs = 500;
    // Early ticks average at most one per kEarlyTickSpacingUs; up to kEarlyTickBurst of
    // them may come one right after the other when the thread had that much time spare.
    static constexpr int kEarlyTickSpacingUs = 500;
    static constexpr int kEarlyTickBurst = 4;

    // The rest, in nanoseconds, before an early tick that would start at nowNanos after a
    // tick that started at previousNanos; credit (nanoseconds) is the spare time that
    // lets early ticks come without rest, updated here.
    static std::uint64_t EarlyTickRest(std::uint64_t& credit, std::uint64_t previousNanos, std::uint64_t nowNanos);

protected:
    void RunThread() override;

private:
    std::mutex m_LoopLock;
    std::weak_ptr<Platform::RunLoop> m_Loop;  // the thread's loop, once it runs
    void Open();
    void Shutdown();
    // The 5 ms sleep after a tick, or what is left of it after an early tick; returns
    // as soon as there is work.
    void Pause();
    // Sets the flag and wakes the thread.
    static void Raise(std::atomic<bool>& flag);
    void RestBeforeEarlyTick();
    // Whether the tick just ended left nothing due until something wakes the thread; the
    // registry's request word is watched from then on.
    bool NothingDue();

    std::atomic<bool> m_StopRequest{false};
    std::unique_ptr<QuorvelServer> m_Server;
    // Goes before the server object, whose registry it watches.
    Platform::SharedWordWatch m_RegistryWatch;
    ViewWindow* m_Window;
    QuorvelAppImpl* m_App;
    std::atomic<bool> m_Quit{false};
    std::atomic<bool> m_StartupViewRequest{false};
    std::atomic<bool> m_DeviceChanged{false};
    std::atomic<bool> m_PeersChanged{false};
    std::int64_t m_PreviousTickMs = 0;
    std::uint64_t m_PauseEnd = 0;  // host nanoseconds; 0 when no pause is under way
    std::uint64_t m_TickStart = 0;  // host nanoseconds, when the last tick began
    std::uint64_t m_EarlyTickCredit = 0;  // nanoseconds (EarlyTickRest)
    std::atomic<std::uint64_t> m_Ticks{0};
    std::atomic<int> m_IdleTickMs{kIdleTickMs};

    mutable std::mutex m_PortsLock;
    std::vector<MidiPortEntry> m_MidiInputs;
    std::vector<MidiPortEntry> m_MidiOutputs;

    bool m_MidiOpen = false;
    std::mutex m_EndLock;
    std::condition_variable m_EndSignal;
    bool m_Started = false;
    bool m_Ended = false;
};
