/*
 * Serves one client over its slot in shared memory and two queues: messages come in through the
 * slot's server queue and go out through its client queue. Parameter values are read from a cache,
 * m_Params. Reading one that is not valid sends a refresh request and does not wait; once
 * ParamState::SetValue has stored the client's answer, a later read finds it. m_TextLock guards
 * the type id and the preset, file and instance names. The slot's id brackets the object's working
 * life: it is set last in the constructor and withdrawn before the queues are destroyed.
 */
#include "server/clients/ServerClient.h"

#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "server/clients/ServerClientReaders.h"
#include "server/devices/DeviceList.h"
#include "server/protocol/HeteroQueueReader.h"
#include "platform/core/StageTrace.h"
#include "server/protocol/HeteroQueueWriter.h"
#include "server/protocol/SharedRecord.h"
#include "server/registry/IQuorvelServer.h"
#include "server/protocol/ServerData.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

// The Nuendo client of the Cubase/Nuendo plug-in, "{6624F110-44A5-426B-BCEC-4FDB74A7CC5B}",
// and its Cubase client, "{998FF5D5-5A19-453D-8ACE-7E3E7875CBA5}".
constexpr Quorvel::GUID kNuendoID{0x10F12466, 0x6B42A544, 0xDB4FECBC, 0x5BCCA774};
// Each word holds four bytes of the text form in their order, the first one lowest: 998FF5D5
// becomes 0xD5F58F99.
constexpr Quorvel::GUID kCubaseID{0xD5F58F99, 0x3D45195A, 0x3E7ECE8A, 0xA5CB7578};

// Commands of a parameter request besides a value.
constexpr float kRefresh = -1.0f;
// Like kRefresh, the touch commands lie outside 0..1, the range of absolute values, so that one
// float field can carry either.
constexpr float kTouch = 513.0f;
constexpr float kRelease = 512.0f;

} // namespace

ServerClient::ServerClient(int id, ClientData& slot, IQuorvelServer& server)
    : m_Id(id),
      m_Server(server),
      m_Slot(&slot),
      m_Reader(std::make_unique<HeteroQueueReader>(slot.serverQueue)),
      m_Writer(std::make_unique<HeteroQueueWriter>(slot.clientQueue, kSendBacklogBytes)),
      m_Readers(std::make_unique<Readers>(*m_Reader)),
      m_BuiltAtMs(Platform::HostTimeMs())
{
    m_Reader->SetQueueLimit(kMaxQueuedMessages);
    // Last: the id tells the client that its slot and the published path are ready.
    AtomicStore(m_Slot->id, id);
}

ServerClient::~ServerClient()
{
    // Only an opened client was reported as connected; reporting others would take
    // another client's entry off the list.
    if (m_Open)
        OnClientConnection(m_TypeGUID, false);
    // Withdrawn first, while the queues still exist, so that the slot no longer names this client
    // when they go.
    AtomicStore(m_Slot->id, -1);
    DeviceList::DestroyMappings(this);
    m_Readers.reset();
    m_Writer.reset();
    m_Reader.reset();
}

// Tells whether the slot still belongs to this client. Until a process has connected, peer is 0
// and the id alone decides; after that, the process id in the slot has to match as well. With peer
// 500, a slot that says 501 is no longer its own.
bool ServerClient::SlotIsItsOwn() const
{
    const int peer = m_Reader->PeerProcessId();
    return AtomicLoad(m_Slot->id) == m_Id &&
           (peer == 0 || AtomicLoad(m_Slot->processId, std::memory_order_relaxed) == peer);
}

Quorvel::GUID ServerClient::GetUniqueID() const
{
    std::lock_guard hold(m_TextLock);
    return m_TypeGUID == kNuendoID ? kCubaseID : m_TypeGUID;
}

int ServerClient::GetNumParameters() const
{
    // The count lives in shared memory, so it is clamped before it sizes m_Params: -5 gives 0, and
    // a huge count gives kMaxParameters.
    return std::clamp(AtomicLoad(m_Slot->numParameters, std::memory_order_relaxed), 0, kMaxParameters);
}

int ServerClient::GetNumPresets() const
{
    return AtomicLoad(m_Slot->numPresets, std::memory_order_relaxed);
}

std::string ServerClient::GetParameterName(int index) const
{
    if (index < 0 || std::size_t(index) >= m_Params.size())
        return {};
    return ReadSharedText(m_Params[std::size_t(index)].info.name, Quorvel::ParamInfo::kMaxNameLength);
}

std::string ServerClient::GetClientName() const
{
    return ReadSharedText(m_Slot->name, kMaxClientNameLength);
}

std::string ServerClient::GetMfrName() const
{
    return ReadSharedText(m_Slot->mfrName, kMaxClientNameLength);
}

std::string ServerClient::GetTypeName() const
{
    return ReadSharedText(m_Slot->typeName, kMaxTypeNameLength);
}

std::string ServerClient::GetCurrentPresetName() const
{
    std::lock_guard hold(m_TextLock);
    return m_CurrentPresetName;
}

std::string ServerClient::GetFileName() const
{
    std::lock_guard hold(m_TextLock);
    return m_FileName == "Nuendo" ? "Cubase" : m_FileName;
}

std::string ServerClient::GetInstanceName() const
{
    std::lock_guard hold(m_TextLock);
    return m_InstanceName;
}

bool ServerClient::ShouldShowInBrowser() const
{
    return GetNumParameters() > 0 && GetUniqueID() != REWIRE_ID && GetClientName() != "Klopfgeist";
}

bool ServerClient::IsProcessGone() const
{
    // The process is the one that connected, as the system saw it: what a client writes
    // into its slot could name any process. A client connects right after its add
    // request; one that died in between never will.
    const int processId = m_Reader->PeerProcessId();
    if (processId == 0)
        return Platform::HostTimeMs() - m_BuiltAtMs > kProcessIdGraceMs;
    return !Process::IsProcessAlive(processId);
}

// Gives the entry for an index and grows the list to reach it, so a reference from an earlier call
// may dangle after this one. Negative indexes share a scratch entry that is reset on each call, so
// what is written there is lost. Indexes from kMaxParameters up share the one extra entry at
// kMaxParameters.
ParamState& ServerClient::GetParameter(int index)
{
    if (index < 0) {
        m_Scratch = ParamState();
        return m_Scratch;
    }
    if (index >= kMaxParameters) {
        std::cerr << "Parameter requested at index [" << index << "]. Only " << kMaxParameters
                  << " parameters are supported. This will not work correctly!" << std::endl;
        index = kMaxParameters;
    }
    if (std::size_t(index) >= m_Params.size())
        m_Params.resize(std::size_t(index) + 1);
    return m_Params[std::size_t(index)];
}

void ServerClient::RequestParameterInfo(int index)
{
    m_Writer->Push(ParamInfoRequest{index});
}

void ServerClient::UpdateParameter(int index)
{
    if (index >= 0)
        RequestValue(GetParameter(index), index);
}

void ServerClient::RequestValue(ParamState& param, int index)
{
    if (param.requested)
        return;
    // A request that did not go out is not outstanding: the next read asks again.
    param.requested = m_Writer->PushLatest(ParamRequest{index, kRefresh, 0}, std::uint32_t(index), false);
}

float ServerClient::GetParameterValue(int index)
{
    if (index < 0)
        return 0.0f;
    ParamState& param = GetParameter(index);
    if (!param.valid)
        RequestValue(param, index);
    return param.value;
}

// The caller's buffer needs room for all of param.text, kMaxText + 1 = 33 bytes, since the whole
// array is copied whatever the text's length. On false, out holds an empty string.
bool ServerClient::GetParameterValueString(int index, char* out)
{
    out[0] = '\0';
    if (index < 0)
        return false;
    ParamState& param = GetParameter(index);
    if (!param.valid) {
        RequestValue(param, index);
        return false;
    }
    std::memcpy(out, param.text, sizeof param.text);
    return true;
}

bool ServerClient::SetParameterValue(int index, float value, const std::uint64_t& time, bool noStore)
{
    // Stored as the server's own value, so it is taken even while the parameter is touched, and
    // the next read gives it without asking the client.
    if (!noStore && index >= 0)
        GetParameter(index).SetValue(value, false, nullptr);
    // A controller may send values far faster than any client reads them: a value the
    // client has not read yet gives way to the newer one. Relative steps add up and are
    // all sent.
    const bool absolute = value >= 0.0f && value <= 1.0f;
    // Before the write: the client it wakes may run before this thread's next step.
    Platform::StageTrace::Mark(Platform::StageTrace::kClientWrite);
    return m_Writer->PushLatest(ParamRequest{index, value, time}, std::uint32_t(index), absolute);
}

void ServerClient::TouchParameter(int index, bool touch, const std::uint64_t& time, bool noStore)
{
    if (index < 0)
        return;
    // Sent with false so that a later message does not replace it: a quick touch and release both
    // reach the client.
    m_Writer->PushLatest(ParamRequest{index, touch ? kTouch : kRelease, time}, std::uint32_t(index), false);
    if (!noStore)
        GetParameter(index).touched = touch;
}

bool ServerClient::SetParamIfPossible(int hint)
{
    const auto found = std::find_if(m_Params.begin(), m_Params.end(),
                                    [hint](const ParamState& param) { return param.hint == hint; });
    if (found == m_Params.end())
        return false;
    // The result of the write is not passed on: true means that a parameter with the hint was
    // found, not that the message went out.
    SetParameterValue(int(found - m_Params.begin()), 1.0f, 0, false);
    return true;
}

bool ServerClient::HasHint(int hint) const
{
    return std::any_of(m_Params.begin(), m_Params.end(), [hint](const ParamState& param) { return param.hint == hint; });
}

bool ServerClient::SupportsMixerTrackFeedback() const
{
    return HasHint(8);
}

bool ServerClient::IsBankingMixer() const
{
    return HasHint(3) || HasHint(4);
}

int ServerClient::GetLearnParameter(Quorvel::ParamInfo& out) const
{
    if (m_LearnIndex >= 0)
        out = m_LearnInfo;
    return m_LearnIndex;
}

void ServerClient::InvalidateValues()
{
    // Only the flag is dropped. The old value stays, and GetParameterValue goes on returning it
    // until a new one is stored.
    for (ParamState& param : m_Params)
        param.valid = false;
}

void ServerClient::PresetChanged(int preset, const char* name)
{
    m_CurrentPreset = preset;
    {
        // Held for the assignment only and released before the DeviceList calls, since anything
        // there that asks for the preset name takes the same lock.
        std::lock_guard hold(m_TextLock);
        m_CurrentPresetName = name ? name : "";
    }
    InvalidateValues();
    DeviceList::InvalidateAllPickup(this);
    DeviceList::ClientChangedPreset(this);
}

void ServerClient::InvalidateAll()
{
    InvalidateValues();
    DeviceList::InvalidateAllPickup(this);
    DeviceList::RefreshUI(this);
}

void ServerClient::SetCurPreset(int preset)
{
    m_CurrentPreset = preset;
    SendUIEvent(MakeUIEvent(2, 1, 1, preset));
}

bool ServerClient::SendUIEvent(const UIEvent& event)
{
    return m_Writer->Push(event);
}

std::uint32_t ServerClient::GetTransportMask() const
{
    return AtomicLoad(m_Slot->transportMask, std::memory_order_relaxed);
}

bool ServerClient::SendTransportEvent(const TransportEvent& event)
{
    return m_Writer->Push(event);
}

void ServerClient::StoreInstanceName(const std::string& name)
{
    if (name.empty())
        return;
    std::lock_guard hold(m_TextLock);
    m_InstanceName = name;
}

void ServerClient::SetInstanceName(const std::string& name)
{
    StoreInstanceName(name);
    DeviceList::ClientChangedInstanceName(this);
    // Sends the stored name rather than the argument: an empty name is not stored, so after "Bass"
    // a call with "" sends "Bass" again.
    SendUIEvent(MakeUIEvent(5, 0, 0, -1, GetInstanceName()));
}

void ServerClient::ParamCountChanged()
{
    // Read once, because the client can change the count at any time and the resize and the loop
    // have to agree. Going from 10 to 4 drops entries 4 to 9; entries added start out invalid. All
    // descriptions are asked for again, including those of the entries kept.
    const int count = GetNumParameters();
    m_Params.resize(std::size_t(count));
    for (int index = 0; index < count; ++index)
        RequestParameterInfo(index);
    m_Server.SortClients();
    DeviceList::ClientChangedParamCount(this);
}
