#include "MidiClientManager.h"

#include "HUIClient.h"
#include "SysexProtocol.h"
#include "server/protocol/SharedMemoryClient.h"
#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/MIDI.h"
#include "midi/MIDIOutput.h"
#include "midi/MergedInput.h"
#include "midi/Process.h"
#include "midi/coremidi/MidiVirtualPorts.h"
#include "platform/core/WakeSignal.h"
#include "platform/ui/EventLoop.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/SharedRecord.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

SysexClient MakeReason()
{
    return SysexClient("Quorvel Propellerhead", "Reason", SysexProtocol::UDIResponseReason, false,
                       Quorvel::GUID("{630408BB-F0F7-49E4-B5DD-42274F8E0B95}"), false);
}

// Exactly one line of the ini file: a name never breaks the line structure.
std::string OneLine(std::string name)
{
    std::replace(name.begin(), name.end(), '\n', ' ');
    std::replace(name.begin(), name.end(), '\r', ' ');
    return name;
}

// Marks the tick running for its scope, so a nested run of the loop does not tick again.
class TickScope {
public:
    explicit TickScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~TickScope() { m_Flag = false; }

private:
    bool& m_Flag;
};

} // namespace

MidiClientManager::MidiClientManager() : MidiClientManager(GetHostMemoryName()) {}

MidiClientManager::MidiClientManager(const std::string& memoryStem)
    // Opened, never made: a program started while the server shuts down would otherwise
    // leave a block behind that no server removes.
    : m_Block(std::make_unique<Process::SharedMemoryClient<MidiClientMem>>(
          memoryStem, kMidiClientMemId, Process::SharedMemoryClient<MidiClientMem>::Mode::ExistingOnly)),
      m_OwnOutput(RefPtr<MIDI::Output>::Adopt(MIDI::OpenVirtualOutput(kOwnPortName))),
      m_OwnInput(RefPtr<MIDI::Input>::Adopt(MIDI::OpenVirtualInput(kOwnPortName))),
      m_Reason(MakeReason()),
      m_ReasonMixer("Quorvel Propellerhead Mixer", "Reason Mixer", SysexProtocol::UDIResponseReasonMixer, true,
                    Quorvel::GUID("{1766D4BC-0FB7-453C-801D-5A6C2D73500B}"), false),
      m_LogicMixer("Quorvel Logic Mixer", "Logic Mixer", SysexProtocol::UDIResponseLogicFX, true,
                   Quorvel::GUID("{4EE31675-9124-475D-B15B-DD429544061A}"), true)
{
    MidiClientMem& block = *m_Block->Get();
    m_ServerPid = AtomicLoad(block.serverPid);
    AtomicStore(block.midiClientPid, Process::GetClientProcessID());
    // The first tick then opens both ports as the block selects them.
    AtomicStore(block.rescanRequest, std::uint8_t(1));
}

MidiClientManager::~MidiClientManager()
{
    // A server started after ours died reuses the block: the MIDI client program it
    // started may have written its own process id there already.
    std::int32_t own = Process::GetClientProcessID();
    std::atomic_ref<std::int32_t>(m_Block->Get()->midiClientPid).compare_exchange_strong(own, -1);
    for (auto& client : m_Channels)
        client.reset();
    m_Hui.reset();
    // The mixer clients, the own ports, the current ports and the block follow, in the
    // reverse order of their declaration.
}

MidiClient* MidiClientManager::ChannelClient(int index) const
{
    return index >= 0 && index < kChannels ? m_Channels[index].get() : nullptr;
}

std::string MidiClientManager::GetIniFile() const
{
    return GetUserSupportDir() + kIniFileName;
}

void MidiClientManager::Run()
{
    Platform::RunLoop& loop = Platform::MainRunLoop();
    m_Loop = &loop;
    m_TimerMs = kTickMs;
    m_Timer = loop.AddTimer(0, kTickMs, [this] { Tick(); });
    // MIDI that a host sends to the own ports (or that arrives at a selected input), a
    // write of the server to the block and the server's end tick at once; the timer's
    // rhythm stays as it was.
    Platform::WakeSignal& work = Platform::WakeSignal::Work();
    const Platform::RunLoop::SourceId input = loop.AddFdSource(work.Fd(), [this, &work] {
        if (work.Clear())
            Tick();
    });
    Platform::RunApplicationEventLoop();
    loop.RemoveSource(input);
    loop.RemoveSource(m_Timer);
    m_Loop = nullptr;
}

void MidiClientManager::Tick()
{
    TimerCallback(m_Timer, this);
    const int rhythm = m_Idle ? kIdleTickMs : kTickMs;
    if (rhythm == m_TimerMs || m_Loop == nullptr)
        return;
    m_Loop->RemoveSource(m_Timer);
    m_TimerMs = rhythm;
    m_Timer = m_Loop->AddTimer(rhythm, rhythm, [this] { Tick(); });
}

void TimerCallback(Platform::RunLoop::SourceId, void* info)
{
    auto* manager = static_cast<MidiClientManager*>(info);
    try {
        if (!manager->Update())
            Platform::QuitApplicationEventLoop();
    } catch (const GeneralError&) {
        // The rest of this tick is skipped; the next one tries again.
    }
}

bool MidiClientManager::ServerIsGone() const
{
    const MidiClientMem& block = *m_Block->Get();
    const int serverPid = AtomicLoad(block.serverPid);
    // Another process id is a new server that took over the block of ours, killed: its
    // MIDI client program needs the JACK client name this one holds.
    return serverPid == 0 || serverPid != m_ServerPid || AtomicLoad(block.magic) == 0 ||
           !m_Server.IsAlive(serverPid);
}

bool MidiClientManager::Update()
{
    // The drain below runs the loop that fires this tick: a tick inside it does nothing.
    if (m_InTick)
        return true;
    TickScope scope(m_InTick);
    // A tick that ends early (a GeneralError) leaves its work due.
    m_Idle = false;
    // The client library's sockets are served here (the wait that fired this tick has
    // just looked at them).
    Platform::RunLoop::Current().RunReady();
    if (ServerIsGone())
        return false;

    MidiClientMem& block = *m_Block->Get();
    const bool rescan = AtomicLoad(block.rescanRequest) != 0;
    if (rescan || AtomicLoad(block.midiOut) != m_OutSel)
        UpdateOutPorts();
    if (rescan || AtomicLoad(block.midiIn) != m_InSel)
        UpdateInPorts();
    AtomicStore(block.rescanRequest, std::uint8_t(0));
    if (AtomicLoad(block.saveRequest) != 0) {
        Save();
        AtomicStore(block.saveRequest, std::uint8_t(0));
    }
    UpdateMIDI();
    UpdateHUI();
    m_Reason.Update();
    m_ReasonMixer.Update();
    m_LogicMixer.Update();
    RouteInput();
    DiscardUnreadOwnInput();
    if (AtomicLoad(block.loadRequest) != 0) {
        Load();
        AtomicStore(block.loadRequest, std::uint8_t(0));
    }
    m_Idle = NothingDue();
    return true;
}

bool MidiClientManager::NothingDue()
{
    // Connected clients are driven every tick; a server whose end is seen only by asking
    // is asked every tick.
    const bool clients = m_Hui || m_Reason.IsOnline() || m_ReasonMixer.IsOnline() || m_LogicMixer.IsOnline() ||
                         std::any_of(std::begin(m_Channels), std::end(m_Channels), [](const auto& c) { return c != nullptr; });
    if (clients || !m_Server.EndReachesLoop())
        return false;
    // The block's words as they read now, judged as read: the watch then waits on exactly
    // what was found served. Every word but this program's own process id.
    constexpr std::size_t kWatched[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 40};
    static_assert(offsetof(MidiClientMem, midiClientPid) == 32 && sizeof(MidiClientMem) == 44);
    const auto* block = reinterpret_cast<const char*>(m_Block->Get());
    MidiClientMem seen{};
    std::vector<Platform::SharedWordWatch::Word> words;
    for (const std::size_t at : kWatched) {
        const std::uint32_t value = Platform::SharedWordWatch::Read(block + at);
        std::memcpy(reinterpret_cast<char*>(&seen) + at, &value, sizeof value);
        words.push_back({block + at, value});
    }
    const bool served = seen.magic != 0 && seen.serverPid == m_ServerPid && seen.midiOut == m_OutSel &&
                        seen.midiIn == m_InSel && seen.rescanRequest == 0 && seen.saveRequest == 0 &&
                        seen.loadRequest == 0 && seen.hui == 0 &&
                        std::all_of(std::begin(seen.channels), std::end(seen.channels), [](std::uint8_t c) { return c == 0; });
    return served && m_BlockWatch.Arm(words);
}

void MidiClientManager::UpdateOutPorts()
{
    MidiClientMem& block = *m_Block->Get();
    m_OutSel = AtomicLoad(block.midiOut);
    m_Output = {};
    try {
        if (m_OutSel == kMidiPortQuorvelMIDI) {
            m_Output = m_OwnOutput;
        } else if (m_OutSel != kMidiPortAllInputs && m_OutSel != kMidiPortOff) {
            // Several ports with the selected handle: the last one wins.
            for (int i = 0; i < MIDI::GetNumOutputs(); ++i)
                if (MIDI::GetOutputPortHandle(i) == m_OutSel)
                    m_Output = RefPtr<MIDI::Output>::Adopt(MIDI::OpenOutput(i));
        }
    } catch (const GeneralError&) {
        m_OutSel = kMidiPortOff;
        m_Output = {};
    }
    AtomicStore(block.midiOut, m_OutSel);
}

void MidiClientManager::UpdateInPorts()
{
    MidiClientMem& block = *m_Block->Get();
    std::vector<RefPtr<MIDI::Input>> inputs;
    m_InSel = AtomicLoad(block.midiIn);
    try {
        if (m_InSel == kMidiPortQuorvelMIDI) {
            inputs.push_back(m_OwnInput);
        } else if (m_InSel == kMidiPortAllInputs) {
            for (int i = 0; i < MIDI::GetNumInputs(); ++i)
                if (MIDI::IsVirtualInput(i) || !MIDI::IsHiddenInput(i))
                    inputs.push_back(RefPtr<MIDI::Input>::Adopt(MIDI::OpenInput(i)));
            inputs.push_back(m_OwnInput);
        } else if (m_InSel != kMidiPortOff) {
            for (int i = 0; i < MIDI::GetNumInputs(); ++i)
                if (MIDI::GetInputPortHandle(i) == m_InSel)
                    inputs.push_back(RefPtr<MIDI::Input>::Adopt(MIDI::OpenInput(i)));
        }
        m_Input = RefPtr<MIDI::MergedInput>::Adopt(new MIDI::MergedInput(inputs));
    } catch (const GeneralError&) {
        m_InSel = kMidiPortOff;
        m_Input = {};
    }
    m_OwnInputRead = m_Input && std::any_of(m_Input->Members().begin(), m_Input->Members().end(),
                                            [this](const RefPtr<MIDI::Input>& in) { return in == m_OwnInput; });
    AtomicStore(block.midiIn, m_InSel);
}

void MidiClientManager::UpdateMIDI()
{
    const MidiClientMem& block = *m_Block->Get();
    for (int channel = kChannels - 1; channel >= 0; --channel) {
        std::unique_ptr<MidiClient>& client = m_Channels[channel];
        const bool enabled = AtomicLoad(block.channels[channel]) != 0;
        if (client && !enabled) {
            client.reset();
        } else if (!client && enabled) {
            client = std::make_unique<MidiClient>(channel, *this);
            client->Connect();
        }
        if (client)
            client->Update();
    }
    if (m_Output)
        m_Output->Flush();
}

void MidiClientManager::UpdateHUI()
{
    const MidiClientMem& block = *m_Block->Get();
    const bool on = AtomicLoad(block.hui) != 0;
    if (!m_Hui && on)
        m_Hui = std::make_unique<HUIClient>();
    if (m_Hui && !on) {
        m_Hui.reset();
        return;
    }
    if (m_Hui) {
        m_Hui->SetIgnoreHeartbeat(AtomicLoad(block.ignoreHUIHeartbeat) != 0);
        m_Hui->Update();
    }
}

void MidiClientManager::RouteInput()
{
    if (!m_Input)
        return;
    while (m_Input->Poll()) {
        const MIDI::Event event = m_Input->Pop();
        // The channel in the status byte's low four bits picks the client.
        if (MidiClient* client = m_Channels[event.status & 0x0F].get())
            client->HandleMidiEvent(event);
    }
    m_Input->PurgeSysex();
}

void MidiClientManager::DiscardUnreadOwnInput()
{
    if (m_OwnInputRead)
        return;
    while (m_OwnInput->Poll())
        m_OwnInput->Pop();
    m_OwnInput->PurgeSysex();
}

void MidiClientManager::Save()
{
    const std::string path = GetIniFile();
    // A new user has no support folder until something is saved in it.
    MakeDirectory(GetUserSupportDir());
    File::Write file(path, true);
    for (const auto& client : m_Channels) {
        if (client) {
            client->OnSave();
            char name[256] = {};
            client->GetInstanceName(name);
            file.Put(OneLine(name));
        }
        file.Put("\n");
    }
    if (!file.Close())
        throw GeneralError("unable to write file: " + path);
}

void MidiClientManager::Load()
{
    std::string text;
    try {
        text = File::Read(GetIniFile(), false).text;
    } catch (const GeneralError&) {
        Save();
        return;
    }
    std::size_t at = 0;
    for (const auto& client : m_Channels) {
        // Channels past the file's last line read an empty line.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (client) {
            if (!line.empty())
                client->SaveInstanceName(line.c_str());
            client->OnLoad();
        }
        at = std::min(end + 1, text.size());
    }
}
