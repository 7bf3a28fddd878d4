#pragma once
// The MIDI client program's manager: it owns everything else and runs one tick every
// 5 ms on the main run loop, and one more at once when MIDI input arrives. A tick that
// leaves nothing due (no client to drive, the block's requests and selections all served)
// moves the timer to an idle tick a second later: MIDI input, the server's end (its
// pidfd) and every write of the server to the block (which the server rings, and a watch
// of the block turns into the work signal) still tick it at once, and the first tick with
// something due brings the 5 ms rhythm back. It follows the control block shared with the server (port
// selection, channel enables, HUI flags, save, load and rescan requests), keeps the own
// virtual port pair "Quorvel MIDI", one channel client per enabled MIDI channel, the HUI
// client while HUI is on and the three mixer clients, and routes the selected input's
// channel messages to the channel clients. The channel clients' instance names are kept
// in "MidiClient.ini" in the user's support folder.
//
// Thread contract: the program's main thread only: construction, the tick (from the run
// loop's timer), saving, loading and destruction. The control block is shared with the
// server without a lock: each request byte is raised by one side and cleared by the
// other, and every field goes through atomic loads and stores.
#include "MidiClient.h"
#include "SysexClient.h"
#include "midi/ProcessWatch.h"
#include "midi/RefCounted.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SharedWordWatch.h"
#include "platform/core/WakeSignal.h"

#include <cstdint>
#include <memory>
#include <string>

struct MidiClientMem;
class HUIClient;

namespace MIDI {
class Input;
class MergedInput;
class Output;
} // namespace MIDI

namespace Process {
template <class T>
class SharedMemoryClient;
}

class MidiClientManager : public IMidiClientOwner {
public:
    static constexpr int kTickMs = 5;
    static constexpr int kIdleTickMs = 1000;
    static constexpr int kChannels = 16;
    static constexpr const char* kOwnPortName = "Quorvel MIDI";
    static constexpr const char* kIniFileName = "MidiClient.ini";

    // The control block "QuorvelServer" 83. Throws MemoryError when it cannot be opened,
    // GeneralError when an own virtual port cannot be made.
    MidiClientManager();
    // The block of another name stem (tests).
    explicit MidiClientManager(const std::string& memoryStem);
    // Announces the end (-1, unless the block names another MIDI client program by now),
    // then deletes every client, each giving its connection back.
    ~MidiClientManager() override;
    MidiClientManager(const MidiClientManager&) = delete;
    MidiClientManager& operator=(const MidiClientManager&) = delete;

    // Runs the main thread's event loop with the tick until a tick asks to quit.
    void Run();
    // One tick; false asks the program to quit (the server that started it is gone, or
    // the block names another server). A GeneralError ends
    // the tick where it happens; the requests it did not serve stay raised.
    bool Update();
    // Whether the last tick left nothing due until something wakes the program: the
    // timer then waits kIdleTickMs instead of kTickMs.
    bool Idle() const { return m_Idle; }
    void UpdateOutPorts();
    void UpdateInPorts();
    // Creates, deletes and updates the channel clients.
    void UpdateMIDI();
    // Creates, deletes and updates the HUI client.
    void UpdateHUI();
    // Write and read "MidiClient.ini"; both throw GeneralError. Load falls back to Save
    // when the file cannot be read.
    void Save();
    void Load();
    std::string GetIniFile() const;

    MIDI::Output* CurrentOutput() const override { return m_Output.get(); }
    MIDI::MergedInput* CurrentInput() const { return m_Input.get(); }
    MIDI::Output* OwnOutput() const { return m_OwnOutput.get(); }
    MIDI::Input* OwnInput() const { return m_OwnInput.get(); }
    // The client of channel index 0 to 15; null while the channel is off.
    MidiClient* ChannelClient(int index) const;
    HUIClient* Hui() const { return m_Hui.get(); }
    SysexClient& ReasonClient() { return m_Reason; }
    SysexClient& ReasonMixerClient() { return m_ReasonMixer; }
    SysexClient& LogicMixerClient() { return m_LogicMixer; }

private:
    bool ServerIsGone() const;
    // One tick from the timer or the work signal, then the timer's rhythm as it left it.
    void Tick();
    // Whether this tick leaves nothing due; the block's words are watched from then on.
    bool NothingDue();
    void RouteInput();
    // The own virtual input keeps no messages while no selection reads it.
    void DiscardUnreadOwnInput();

    std::unique_ptr<Process::SharedMemoryClient<MidiClientMem>> m_Block;
    RefPtr<MIDI::Output> m_Output;
    RefPtr<MIDI::MergedInput> m_Input;
    std::int32_t m_OutSel = -3;
    std::int32_t m_InSel = -3;
    RefPtr<MIDI::Output> m_OwnOutput;
    RefPtr<MIDI::Input> m_OwnInput;
    std::unique_ptr<MidiClient> m_Channels[kChannels];
    std::unique_ptr<HUIClient> m_Hui;
    SysexClient m_Reason;
    SysexClient m_ReasonMixer;
    SysexClient m_LogicMixer;
    bool m_OwnInputRead = false;
    // The process id of the server that started this program, as the block gave it then.
    int m_ServerPid = 0;
    bool m_InTick = false;
    bool m_Idle = false;
    Platform::RunLoop* m_Loop = nullptr;  // while Run runs
    Platform::RunLoop::SourceId m_Timer = 0;
    int m_TimerMs = 0;
    // The server's liveness, asked every tick, seen by the run loop's wait, which then
    // ticks at once.
    mutable Process::ProcessWatch m_Server{Platform::RunLoop::Current(), [] { Platform::WakeSignal::Work().Raise(); }};
    // Goes before the block it watches.
    Platform::SharedWordWatch m_BlockWatch{Platform::WakeSignal::Work()};
};

// The tick timer's function; info is the manager. Quits the event loop when the tick
// says so; a GeneralError of the tick is dropped.
void TimerCallback(Platform::RunLoop::SourceId timer, void* info);
