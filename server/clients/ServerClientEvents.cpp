// The proxy's side of the client's messages: opening, and one tick's work.
#include "server/clients/ServerClient.h"

#include "midi/StringUtils.h"
#include "midi/Utf8Text.h"
#include "platform/core/RunLoop.h"
#include "server/clients/ServerClientReaders.h"
#include "server/devices/DeviceList.h"
#include "server/devices/QuorvelDevice.h"
#include "server/protocol/HeteroQueueReader.h"
#include "server/protocol/HeteroQueueWriter.h"
#include "server/protocol/SharedRecord.h"
#include "server/registry/IQuorvelServer.h"
#include "server/protocol/ServerData.h"

#include <iostream>
#include <mutex>

namespace {

// The liveness test runs on every 11th tick.
constexpr int kLivenessInterval = 10;
// Open waits at most this many turns of the run loop for the control hints.
constexpr int kHintTurns = 100;

// UIEvent types that the client sends.
enum UIType {
    kMappingOnOff = 0,
    kPreset = 2,
    kParamCount = 3,
    kAutoFocus = 4,
    kInstanceName = 5,
    kInstanceGUID = 6,
    kDefaultMapFile = 7,
    kNamesChanged = 8,
};

constexpr std::size_t kMaxUIText = sizeof UIEvent::text - 1;

// Only indices inside the table's cap are stored; others are dropped.
bool IsServedIndex(int index)
{
    return index >= 0 && index < ServerClient::kMaxParameters;
}

// Trimmed, with every run of spaces inside made one space.
std::string TidyParameterName(const std::string& name)
{
    std::string tidy;
    for (const char c : Trim(name)) {
        if (c != ' ' || tidy.empty() || tidy.back() != ' ')
            tidy += c;
    }
    return tidy;
}

// A client's name for a parameter as text: a character the client cut at the byte
// limit goes, other bytes that are not UTF-8 are read as Latin-1.
std::string ClientParameterName(const char* shared)
{
    std::string bytes = ReadSharedText(shared, Quorvel::ParamInfo::kMaxNameLength);
    if (bytes.size() == Quorvel::ParamInfo::kMaxNameLength)
        bytes = DropCutCharacter(bytes);
    return TidyParameterName(Utf8FromBytes(bytes));
}

} // namespace

void ServerClient::Open(const char* fileName, Quorvel::GUID type)
{
    const int count = GetNumParameters();
    if (count > 0) {
        // The client sends its hints right after its open request: a mixer's first
        // page depends on them, so the maps are built once they have come (or not).
        int applied = 0;
        for (int turn = 0; turn < kHintTurns && applied < count; ++turn) {
            Platform::RunLoop::Current().RunOnce(0);
            applied += ProcessParamHints();
            m_Reader->Resume();
        }
    }
    {
        std::lock_guard hold(m_TextLock);
        m_TypeGUID = type;
        m_FileName = fileName ? fileName : "";
    }
    for (int index = 0; index < count; ++index)
        RequestParameterInfo(index);
    m_Open = true;
    DeviceList::CreateMappings(this);
    OnClientConnection(type, true);
    DeviceList::ClientOpened();
}

void ServerClient::ProcessEvents()
{
    if (m_Writer->HasOverflowed()) {
        // It has stopped reading for good: served as a client that died.
        std::cerr << "QuorvelServer: removing client " << GetID() << ", which stopped reading" << std::endl;
        m_Server.RemoveClient(GetID());
        return;
    }
    // The slot's id is the server's to write.
    if (AtomicLoad(m_Slot->id, std::memory_order_relaxed) != m_Id)
        AtomicStore(m_Slot->id, m_Id);
    if (++m_LivenessCounter > kLivenessInterval) {
        m_LivenessCounter = 0;
        if (IsProcessGone()) {
            ProcessLastEvents();
            m_Server.RemoveClient(GetID());
            return;
        }
    }
    ProcessTransportEvents();
    ProcessUIEvents();
    ProcessParamEvents();
    ProcessParamInfoEvents();
    ProcessParamHints();
    m_Reader->Resume();
}

void ServerClient::ProcessLastEvents()
{
    // The client closed its socket before asking, so its end is in reach (and may have
    // been read already: parsed, not yet served). A client that keeps sending meanwhile
    // gets a bounded share.
    constexpr int kRounds = 64;
    int round = 0;
    do {
        m_Reader->ReadNow();
        ProcessTransportEvents();
        ProcessUIEvents();
        ProcessParamEvents();
        ProcessParamInfoEvents();
        ProcessParamHints();
    } while (m_Reader->IsConnected() && ++round < kRounds);
}

void ServerClient::ProcessTransportEvents()
{
    for (const TransportEvent& event : m_Readers->transport.Collapse())
        m_Server.TransportEventFromClient(event);
}

void ServerClient::ProcessUIEvents()
{
    const std::vector<QuorvelDevice*> focusDevices = DeviceList::GetFocusDevices();
    for (const UIEvent& event : m_Readers->ui.Collapse())
        HandleUIEvent(event, focusDevices);
}

void ServerClient::HandleUIEvent(const UIEvent& event, const std::vector<QuorvelDevice*>& focusDevices)
{
    const std::string text = ReadSharedText(event.text, kMaxUIText);
    switch (event.type) {
    case kMappingOnOff:
        for (QuorvelDevice* device : focusDevices)
            device->Quorvel(this, event.arg1 != 0);
        break;
    case kPreset:
        PresetChanged(event.value, text.c_str());
        break;
    case kParamCount:
        ParamCountChanged();
        InvalidateAll();
        break;
    case kAutoFocus:
        for (QuorvelDevice* device : focusDevices)
            device->AutoFocus(this);
        break;
    case kInstanceName:
        StoreInstanceName(text);
        DeviceList::ClientChangedInstanceName(this);
        break;
    case kInstanceGUID: {
        // A text that is no GUID would become the null GUID, which every client without
        // an instance shares: its maps would be saved over and loaded from theirs.
        Quorvel::GUID instance;
        if (!Quorvel::GUID::Parse(text.c_str(), instance))
            break;
        m_InstanceGUID = instance;
        DeviceList::ClientHandleInstanceGUID(this, m_InstanceGUID, event.arg1 != 0);
        break;
    }
    case kDefaultMapFile:
        {
            std::lock_guard hold(m_TextLock);
            m_FileName = text;
        }
        DeviceList::ClientLoadDefaultMapping(this);
        break;
    case kNamesChanged:
        DeviceList::ClientChangedNames(this);
        break;
    default:
        break;  // learn requests and unknown types
    }
}

void ServerClient::ProcessParamEvents()
{
    for (const ParamEvent& event : m_Readers->params.Collapse()) {
        if (event.index >= 0) {
            ParamState& param = GetParameter(event.index);
            if (event.value >= 0.0f && event.value <= 1.0f)
                param.SetValue(event.value, true, ReadSharedText(event.text, ParamState::kMaxText).c_str());
            m_LearnInfo = param.info;
            m_LearnIndex = event.index;
        }
        DeviceList::ClientChangedParam(this, event);
    }
}

void ServerClient::ProcessParamInfoEvents()
{
    for (const ParamInfoEvent& event : m_Readers->paramInfo.Collapse()) {
        if (!IsServedIndex(event.index))
            continue;
        Quorvel::ParamInfo info;
        info.SetName(ClientParameterName(event.info.name).c_str());
        info.min = event.info.min;
        info.max = event.info.max;
        info.step = event.info.step;
        GetParameter(event.index).info = info;
        DeviceList::ClientChangedParamInfo(this, info, event.index);
    }
}

int ServerClient::ProcessParamHints()
{
    int applied = 0;
    for (const ParamHint& hint : m_Readers->hints.Collapse()) {
        if (!IsServedIndex(hint.index))
            continue;
        GetParameter(hint.index).hint = hint.hint;
        ++applied;
    }
    return applied;
}
