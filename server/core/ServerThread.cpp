#include "server/core/ServerThread.h"

#include "common/Folders.h"
#include "midi/MIDI.h"
#include "midi/HaldmereUSBOSX.h"
#include "platform/core/HostTime.h"
#include "platform/core/RunLoop.h"
#include "platform/core/StageTrace.h"
#include "platform/core/WakeLatency.h"
#include "platform/core/WakeSignal.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/devices/NetworkDeviceOSX.h"
#include "server/registry/QuorvelServer.h"
#include "server/view/ViewWindow.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

namespace StageTrace = Platform::StageTrace;

// A transport (or the device list) that cannot be opened costs one line, not the server.
bool TryStep(const char* what, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QuorvelServer: %s failed (%s); running without it\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "QuorvelServer: %s failed; running without it\n", what);
    }
    return false;
}

} // namespace

ServerThread::ServerThread(ViewWindow& window, QuorvelAppImpl& app)
    : m_Server(std::make_unique<QuorvelServer>()),
      m_RegistryWatch(Platform::WakeSignal::Work()),
      m_Window(&window),
      m_App(&app)
{
}

ServerThread::~ServerThread()
{
    // The body uses the server object and the window: it ends before they go.
    RequestStop();
    WaitForCompletion();
}

bool ServerThread::WaitUntilEnded(int ms)
{
    std::unique_lock<std::mutex> hold(m_EndLock);
    return m_EndSignal.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_Ended; });
}

std::vector<MidiPortEntry> ServerThread::GetMidiInputs() const
{
    std::lock_guard<std::mutex> hold(m_PortsLock);
    return m_MidiInputs;
}

std::vector<MidiPortEntry> ServerThread::GetMidiOutputs() const
{
    std::lock_guard<std::mutex> hold(m_PortsLock);
    return m_MidiOutputs;
}

bool ServerThread::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> hold(m_LoopLock);
    const std::shared_ptr<Platform::RunLoop> loop = m_Loop.lock();
    if (!loop)
        return false;
    loop->Post(std::move(work));
    return true;
}

void ServerThread::RunThread()
{
    // Input wakes this thread, and a loaded machine must not hold a knob's move back for
    // another thread's time slice.
    Platform::RequestShortWakeLatency();
    {
        std::lock_guard<std::mutex> hold(m_LoopLock);
        m_Loop = Platform::RunLoop::CurrentHandle();
    }
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    Platform::WakeSignal& work = Platform::WakeSignal::Work();
    const Platform::RunLoop::SourceId workSource = loop.AddFdSource(work.Fd(), [&work] { work.Clear(); });
    Open();
    m_DeviceChanged = true;
    while (!m_Quit) {
        try {
            Update();
        } catch (...) {
            // A failed tick is dropped; the next one runs as usual. A tick that keeps
            // failing before it reaches the stop request must not keep the thread alive.
            // It may have failed before its input step: input raises the signal again.
            work.InputStepBegins();
            if (m_StopRequest)
                m_Quit = true;
        }
        Pause();
    }
    Shutdown();
    loop.RemoveSource(workSource);
    {
        std::lock_guard<std::mutex> hold(m_EndLock);
        m_Ended = true;
    }
    m_EndSignal.notify_all();
}

void ServerThread::Open()
{
    TryStep("opening the device list", [this] { DeviceList::Open(*m_Window); });
    m_MidiOpen = MIDI::Open("QuorvelServer", m_App);
    if (m_MidiOpen)
        MIDI::DeliverInputOnTick();
    else
        std::fprintf(stderr, "QuorvelServer: MIDI could not be opened; running without MIDI ports\n");
    TryStep("opening the USB device list", [] { HaldmereDeviceList::Open(GetUserSupportDir()); });
    TryStep("opening the network listener", [] { Network::Open(); });
}

void ServerThread::Shutdown()
{
    TryStep("preparing the devices for shut-down", [] { DeviceList::BeginShutdown(); });
    TryStep("closing the clients", [this] { m_Server->CloseAllClients(); });
    TryStep("closing the device list", [] { DeviceList::Close(); });
    TryStep("closing the USB device list", [] { HaldmereDeviceList::Close(); });
    TryStep("closing the network listener", [] { Network::Close(); });
    if (m_MidiOpen)
        TryStep("closing MIDI", [this] { MIDI::Close(m_App); });
}

void ServerThread::Pause()
{
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    if (Platform::TestClockInstalled()) {
        loop.RunFor(kTickSleepMs);
        return;
    }
    Platform::WakeSignal& work = Platform::WakeSignal::Work();
    // An early tick does not move the next 5 ms tick: the pause it cut short goes on.
    // With nothing due the pause lasts until the idle tick; what wakes the thread ends
    // either.
    const int ms = NothingDue() ? m_IdleTickMs.load() : kTickSleepMs;
    const std::uint64_t end = Platform::HostTimeNanos() + std::uint64_t(ms) * 1000000;
    if (m_PauseEnd == 0 || end < m_PauseEnd)
        m_PauseEnd = end;
    while (Platform::HostTimeNanos() < m_PauseEnd) {
        bool handled = true;
        // MIDI input that comes while the thread sleeps here wakes it alone, and its tick
        // delivers it (DeliverArrivedInput).
        work.WaitBegins();
        try {
            handled = loop.RunOnceBefore(m_PauseEnd);
        } catch (...) {
            // A failed handler is dropped as a failed tick is; what it left, the tick sees.
        }
        work.WaitEnds();
        if (handled) {
            StageTrace::Mark(StageTrace::kThreadWoke);
            work.InputStepAhead();
            RestBeforeEarlyTick();
            return;
        }
    }
    m_PauseEnd = 0;
    work.InputStepAhead();
    m_TickStart = Platform::HostTimeNanos();
}

std::uint64_t ServerThread::EarlyTickRest(std::uint64_t& credit, std::uint64_t previousNanos, std::uint64_t nowNanos)
{
    constexpr std::uint64_t kSpacing = std::uint64_t(kEarlyTickSpacingUs) * 1000;
    const std::uint64_t since = nowNanos > previousNanos ? nowNanos - previousNanos : 0;
    credit = std::min(credit + since, kSpacing * kEarlyTickBurst);
    if (credit >= kSpacing) {
        credit -= kSpacing;
        return 0;
    }
    const std::uint64_t rest = kSpacing - credit;
    credit = 0;
    return rest;
}

void ServerThread::RestBeforeEarlyTick()
{
    // Input that never pauses (a network peer's flood) would otherwise tick the thread
    // without rest. A move that comes alone must not wait for the spacing, though: it
    // rests only once the early ticks before it used up the spare time.
    std::uint64_t now = Platform::HostTimeNanos();
    if (const std::uint64_t rest = EarlyTickRest(m_EarlyTickCredit, m_TickStart, now)) {
        const timespec pause{long(rest / 1000000000ull), long(rest % 1000000000ull)};
        nanosleep(&pause, nullptr);
        now = Platform::HostTimeNanos();
    }
    m_TickStart = now;
}

bool ServerThread::NothingDue()
{
    // A flag raised during the tick is the next tick's work, and its raise has woken the
    // wait already.
    if (m_Quit || m_StopRequest || m_DeviceChanged || m_PeersChanged || m_StartupViewRequest)
        return false;
    if (!m_Window->IdleOnServerThread() || !DeviceList::IsIdle())
        return false;
    try {
        std::vector<Platform::SharedWordWatch::Word> words;
        return m_Server->WatchWhileIdle(words) && m_RegistryWatch.Arm(words);
    } catch (...) {
        return false;  // the pause runs outside the tick's handler: 5 ms ticks go on
    }
}

void ServerThread::Raise(std::atomic<bool>& flag)
{
    flag = true;
    Platform::WakeSignal::Work().Raise();
}

void ServerThread::Update()
{
    // Client sockets, USB notifications and the network are sources of this loop.
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    StageTrace::Mark(StageTrace::kTickStart);
    ++m_Ticks;
    loop.RunReady();

    if (m_StopRequest)
        m_Quit = true;

    if (m_DeviceChanged) {
        // The pause lets the ports settle; the loop goes on reading the clients' sockets
        // meanwhile, so that a client registering with the new ports (the MIDI client
        // program) does not find its socket full and lose its reports.
        loop.RunFor(kDeviceChangePauseMs);
        // Port-list refreshes posted during the pause must land before the scan, or it
        // sees a unit half removed and asks the user to identify it.
        while (loop.RunOnce(0)) {
        }
        // Cleared before the scan: changes during the pause are part of this scan, and a
        // change during the scan starts another one instead of being lost.
        m_DeviceChanged = false;
        m_PeersChanged = false;
        ScanDevices();
    } else if (m_PeersChanged.exchange(false)) {
        // A network peer has no port to settle: a phone that comes and goes must not hold
        // the knobs of every other device up for the ports' pause.
        ScanDevices();
    }

    if (m_StartupViewRequest.exchange(false))
        m_Window->ShowStartupView();
    StageTrace::Mark(StageTrace::kTickSources);

    const long elapsed = Elapsed(m_PreviousTickMs, Platform::HostTimeMs());
    m_Window->ServerThreadUpdate(elapsed);
    StageTrace::Mark(StageTrace::kTickWindow);
    m_Server->ProcessClientEvents(elapsed);
    StageTrace::Mark(StageTrace::kTickClients);
    // Input that comes from here on raises the work signal again: this tick may be past it.
    Platform::WakeSignal::Work().InputStepBegins();
    if (m_MidiOpen)
        MIDI::DeliverArrivedInput();
    DeviceList::ProcessInputs();
    StageTrace::Mark(StageTrace::kTickInputs);
    DeviceList::UpdateAndOutputs(int(elapsed));
    StageTrace::Mark(StageTrace::kTickEnd);
}

void ServerThread::ScanDevices()
{
    DeviceList::UpdateDevices(*m_Server);
    UpdatePorts();
    m_App->OnDeviceChangeHandled();
    // The devices did not run during the pause and the scan: their timers must not count
    // that time, or a name line shown for a second, a focus request or a row switch that
    // falls in this tick is over before anyone saw it. The first tick keeps its reading.
    if (m_PreviousTickMs != 0)
        m_PreviousTickMs = Platform::HostTimeMs();
}

void ServerThread::UpdatePorts()
{
    std::vector<MidiPortEntry> inputs, outputs;
    for (int i = 0; i < MIDI::GetNumInputs(); ++i)
        inputs.push_back({{MIDI::GetInputPortHandle(i), MIDI::GetInputAlias(i, true)}, MIDI::IsHiddenInput(i)});
    for (int j = 0; j < MIDI::GetNumOutputs(); ++j)
        outputs.push_back({{MIDI::GetOutputPortHandle(j), MIDI::GetOutputAlias(j, true)}, MIDI::IsHiddenOutput(j)});
    // The menus read copies; they never see a list half rebuilt.
    std::lock_guard<std::mutex> hold(m_PortsLock);
    m_MidiInputs.swap(inputs);
    m_MidiOutputs.swap(outputs);
}

long ServerThread::Elapsed(std::int64_t& previousMs, std::int64_t nowMs)
{
    std::int64_t elapsed = nowMs - previousMs;
    previousMs = nowMs;
    if (elapsed < 0)
        return 0;
    return long(elapsed > INT_MAX ? INT_MAX : elapsed);
}
