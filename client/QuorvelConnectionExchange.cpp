#include "client/QuorvelConnection.h"

#include "server/protocol/SharedRecord.h"

#include <array>
#include <cmath>

namespace {

// Room for a value text beyond the 32 characters a client may write, so a client that
// writes a little more than it should harms nothing; only 32 characters travel.
constexpr std::size_t kValueTextBuffer = 256;
constexpr std::size_t kPresetNameBuffer = 512;

// Request values: 0..1 absolute, up to 256 a relative step (128 + step), above that a
// touch (513) or a release; below 0 a request for the current value.
constexpr float kLastSetValue = 256.0f;
constexpr float kTouchValue = 513.0f;
constexpr int kFirstTouchVersion = 3;

// Leaves the critical section however the step inside ends.
class SectionExit {
public:
    explicit SectionExit(Process::ICriticalSection& section) : m_Section(section) {}
    ~SectionExit() { m_Section.Exit(); }
    SectionExit(const SectionExit&) = delete;
    SectionExit& operator=(const SectionExit&) = delete;

private:
    Process::ICriticalSection& m_Section;
};

} // namespace

void QuorvelConnection::Update()
{
    // Reports the server had no room for go out before anything newer.
    m_Writer.Flush();
    if (!m_CriticalSection->TryEnter())
        return;  // the messages stay queued for a later Update
    SectionExit exit(*m_CriticalSection);
    RunOwnLoop();
    ReportKeptEvents();
    AnswerKeptRequests();
    SendKeptCountChange();
    ApplyParamRequests();
    PollPreset();
    ApplyUIEvents();
    ApplyTransportEvents();
    ApplyParamInfoRequests();
}

void QuorvelConnection::RunOwnLoop()
{
    // The loop holds only the library's own sockets, so running it here parses what
    // arrived and runs nothing of the program's.
    if (m_OwnLoop && std::this_thread::get_id() == m_LoopThread)
        m_OwnLoop->RunUntilIdle();
}

void QuorvelConnection::ReportKeptEvents()
{
    std::set<std::pair<int, bool>> kept;
    {
        std::lock_guard<std::mutex> hold(m_KeptLock);
        kept.swap(m_KeptEvents);
    }
    for (const auto& [index, kind] : kept)
        SendQuorvelEvent(index, kind, -1);
}

void QuorvelConnection::SendKeptCountChange()
{
    if (m_CountChangeKept.load() && IsRegistered() && !m_OpenPending.load() && m_CountChangeKept.exchange(false))
        ParamCountChanged();
}

void QuorvelConnection::ApplyParamRequests()
{
    for (const ParamRequest& request : m_ParamRequests.Collapse()) {
        if (request.index < 0 || request.index >= m_Client->GetNumParams() || std::isnan(request.value))
            continue;
        if (request.value < 0.0f) {
            AnswerOrKeep(request.index, Answer::Value);
        } else if (request.value <= kLastSetValue) {
            m_InsideSetParamValue = true;
            m_LastEventTime.store(request.time);
            m_Client->SetParamValue(request.index, request.value);
            m_InsideSetParamValue = false;
            // A relative step (128 + step) is no value: the echo carries where the step
            // took the parameter.
            if (m_HostIsApple.load())
                continue;
            if (m_Initialised.load())
                SendQuorvelEvent(request.index, true, request.value <= 1.0f ? request.value : -1.0f);
            else
                AnswerOrKeep(request.index, Answer::Value);
        } else if (m_ClientVersion.load() >= kFirstTouchVersion) {
            m_LastEventTime.store(request.time);
            m_Client->TouchParam(request.index, request.value == kTouchValue);
        }
    }
}

void QuorvelConnection::PollPreset()
{
    if (++m_PresetPollCounter < kPresetPollInterval)
        return;
    m_PresetPollCounter = 0;
    std::array<char, kPresetNameBuffer> name{};
    const int preset = m_Client->GetCurrentPreset(name.data());
    name.back() = '\0';
    const int count = m_NumPresets.load();
    const bool changed = count < 1 ? count == kUncountedPresets && preset > 0
                                   : preset >= 0 && preset != m_CurrentPreset;
    if (changed) {
        m_CurrentPreset = preset;
        PushUIEvent(UI_PRESET, 1, 1, preset, name.data());
    } else if (m_CurrentPreset == kPresetSetByServer) {
        // The mark lasts until this poll only: a client that reports no preset must not
        // make the connection ignore every later preset request of the server.
        m_CurrentPreset = preset;
    }
}

void QuorvelConnection::ApplyUIEvents()
{
    for (const UIEvent& event : m_UIEvents.Collapse()) {
        switch (event.type) {
        case UI_QUORVEL:
            NotifyQuorvel(event.arg1 != 0);
            break;
        case UI_LEARN:
            NotifyLearn(event.arg1 != 0, event.arg2 != 0);
            break;
        case UI_PRESET:
            ApplyPresetRequest(event.value);
            break;
        case UI_INSTANCE_NAME:
            m_Client->SaveInstanceName(event.text);
            break;
        default:
            PushUIEvent(event.type, event.arg1, event.arg2, event.value, event.text);
            break;
        }
    }
}

void QuorvelConnection::ApplyPresetRequest(int preset)
{
    if (preset >= 0 && preset != m_CurrentPreset && m_CurrentPreset != kPresetSetByServer) {
        m_Client->SetCurrentPreset(preset);
        m_CurrentPreset = kPresetSetByServer;
    } else if (m_NumPresets.load() == kUncountedPresets) {
        m_Client->SetCurrentPreset(preset);
    }
}

void QuorvelConnection::ApplyTransportEvents()
{
    TransportEvent event;
    while (m_TransportEvents.Take(event)) {
        // Clients switch over the seven commands; another number means nothing to them.
        if (event.transport >= 0 && event.transport < NUM_TRANSPORTS)
            m_Client->OnTransport(_Transport(event.transport), event.value);
    }
}

void QuorvelConnection::ApplyParamInfoRequests()
{
    for (const ParamInfoRequest& request : m_ParamInfoRequests.Collapse())
        AnswerOrKeep(request.index, Answer::Info);
}

void QuorvelConnection::AnswerOrKeep(int index, Answer answer)
{
    // The server asks once: an answer it never gets leaves the parameter without its
    // value on the controller, whose first turn would then start from nothing.
    if (!m_Initialised.load()) {
        if (index >= 0 && index < m_Client->GetNumParams())
            m_Unanswered.emplace(index, answer);
        return;
    }
    if (answer == Answer::Info)
        ParamInfoChanged(index);
    else
        SendQuorvelEvent(index, true, -1);
}

void QuorvelConnection::AnswerKeptRequests()
{
    if (m_Unanswered.empty() || !m_Initialised.load())
        return;
    std::set<std::pair<int, Answer>> kept;
    kept.swap(m_Unanswered);
    for (const auto& [index, answer] : kept)
        AnswerOrKeep(index, answer);
}

void QuorvelConnection::SendEvent(int index, bool flag)
{
    if (!m_CriticalSection->TryEnter()) {
        std::lock_guard<std::mutex> hold(m_KeptLock);
        m_KeptEvents.emplace(index, flag);
        return;
    }
    SectionExit exit(*m_CriticalSection);
    SendQuorvelEvent(index, flag || m_InsideSetParamValue, -1);
}

void QuorvelConnection::SendQuorvelEvent(int index, bool kind, float value)
{
    if (!m_Initialised.load() || index < 0 || index >= m_Client->GetNumParams())
        return;
    ParamEvent event;
    event.index = index;
    event.kind = kind ? 1 : 0;
    std::array<char, kValueTextBuffer> text{};
    const float current = m_Client->GetParamValue(index, text.data());
    text.back() = '\0';
    SetValueText(event, text.data());
    event.value = value >= 0.0f ? value : current;
    m_Writer.Push(event);
}

void QuorvelConnection::SendTransport(_Transport transport, float value)
{
    if (!m_Client->SupportsTransport(transport))
        return;
    TransportEvent event;
    event.transport = transport;
    event.value = value;
    m_Writer.Push(event);
}

void QuorvelConnection::EnableQuorvel(bool on)
{
    if (!on)
        EnableLearn(false, false);
    if (m_Quorvel.load() != on)
        PushUIEvent(UI_QUORVEL, on ? 1 : 0, 0, -1);
    NotifyQuorvel(on);
}

void QuorvelConnection::EnableLearn(bool learn, bool once)
{
    if (learn)
        EnableQuorvel(true);
    if (m_Learn.load() != learn || m_LearnOnce.load() != once)
        PushUIEvent(UI_LEARN, learn ? 1 : 0, once ? 1 : 0, -1);
    NotifyLearn(learn, once);
}

void QuorvelConnection::ToggleLearn(bool once)
{
    const bool learning = m_Learn.load();
    if (learning && once != m_LearnOnce.load())
        EnableLearn(true, once);
    else
        EnableLearn(!learning, once);
}

void QuorvelConnection::NotifyQuorvel(bool on)
{
    if (m_Quorvel.load() == on)
        return;
    m_Quorvel.store(on);
    if (Quorvel::Editor* editor = m_Client->GetEditor())
        editor->OnQuorvelChanged();
}

void QuorvelConnection::NotifyLearn(bool learn, bool once)
{
    if (m_Learn.load() == learn && m_LearnOnce.load() == once)
        return;
    m_Learn.store(learn);
    m_LearnOnce.store(once);
    if (Quorvel::Editor* editor = m_Client->GetEditor())
        editor->OnLearnChanged();
}
