#include "client/QuorvelConnection.h"

#include "client/ServerConnection.h"
#include "platform/core/HostTime.h"

#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Buffers the client writes its texts into, sized as the client interface promises.
constexpr std::size_t kNameBuffer = 1024;
constexpr std::size_t kSaveNameBuffer = 256;

// Asks the client for a text with a getter that fills a buffer of N bytes; the result
// ends at the buffer's last byte whatever the client wrote.
template <std::size_t N, class Getter>
std::string ClientText(Getter getter)
{
    std::array<char, N> buffer{};
    getter(buffer.data());
    buffer[N - 1] = '\0';
    return std::string(buffer.data());
}

// Clients whose interface version is not asked: they stay at version 1.
bool KeepsFirstVersion(const std::string& mfr, const std::string& name)
{
    return mfr == "Mackie" || mfr == "LOUD Technologies Inc." || name == "nioFxRack";
}

} // namespace

QuorvelConnection::QuorvelConnection(Quorvel::Client* client, bool runOwnLoop)
    : m_Client(client),
      m_OwnLoop(runOwnLoop ? Platform::RunLoop::CurrentHandle() : nullptr),
      m_LoopThread(std::this_thread::get_id()),
      m_Reader(Slot().clientQueue),
      m_Writer(Slot().serverQueue, kSendBacklogBytes, HeteroQueueWriter::Drain::OnPush),
      m_ParamRequests(m_Reader),
      m_UIEvents(m_Reader),
      m_TransportEvents(m_Reader),
      m_ParamInfoRequests(m_Reader),
      m_CriticalSection(Process::CreateICriticalSection())
{
}

QuorvelConnection::~QuorvelConnection() = default;

void QuorvelConnection::ExtractNameTypeMfrFromClient()
{
    ClientData& slot = Slot();
    const Quorvel::Client* client = m_Client;
    WriteSharedText(slot.name, sizeof slot.name,
                    ClientText<kNameBuffer>([client](char* b) { client->GetName(b); }));
    WriteSharedText(slot.mfrName, sizeof slot.mfrName,
                    ClientText<kNameBuffer>([client](char* b) { client->GetMfr(b); }));
    WriteSharedText(slot.typeName, sizeof slot.typeName,
                    ClientText<kNameBuffer>([client](char* b) { client->GetType(b); }));
}

int QuorvelConnection::AnnouncedParamCount() const
{
    return std::clamp(m_Client->GetNumParams(), 0, kMaxAnnouncedParams);
}

void QuorvelConnection::SendParamHints(int count)
{
    const bool hasHints = m_ClientVersion.load() >= 5;
    for (int i = 0; i < count; ++i) {
        ParamHint hint;
        hint.index = i;
        hint.hint = hasHints ? m_Client->GetParamControlHint(i) : 0;
        m_Writer.Push(hint);
    }
}

void QuorvelConnection::FlushBeforeOpen()
{
    // The server gathers the hints while it serves the open request, so they must have
    // left first; it reads between its ticks. One that reads nothing for this long still
    // gets the request, and the hints follow with the next Update.
    for (int poll = 0; !m_Writer.Flush() && poll < kHintFlushPolls; ++poll)
        Platform::SleepMs(ServerConnection::kPollMs);
}

void QuorvelConnection::PushUIEvent(std::int32_t type, std::uint8_t arg1, std::uint8_t arg2, std::int32_t value,
                                    const std::string& text)
{
    m_Writer.Push(MakeUIEvent(type, arg1, arg2, value, text));
}

bool QuorvelConnection::Initialize()
{
    if (m_Initialised.load())
        return true;
    ClientData& slot = Slot();
    ExtractNameTypeMfrFromClient();
    const std::string name = ReadSharedText(slot.name, kMaxClientNameLength);
    const std::string mfr = ReadSharedText(slot.mfrName, kMaxClientNameLength);
    if (!KeepsFirstVersion(mfr, name))
        m_ClientVersion.store(m_Client->GetVersion());
    m_HostIsApple.store(mfr == "Apple");

    const Quorvel::Client* client = m_Client;
    const std::string saveName = ClientText<kSaveNameBuffer>([client](char* b) { client->GetSaveName(b); });
    if (name.empty())
        WriteSharedText(slot.name, sizeof slot.name, saveName);
    // Every instance starts named after its client.
    const std::string instanceName =
        ClientText<kSaveNameBuffer>([client](char* b) { client->GetInstanceName(b); });
    if (instanceName.empty())
        m_Client->SaveInstanceName(ReadSharedText(slot.name, kMaxClientNameLength).c_str());

    AtomicStore(slot.numPresets, m_Client->GetNumPresets());
    std::uint32_t mask = 0;
    for (int t = 0; t < NUM_TRANSPORTS; ++t) {
        if (m_Client->SupportsTransport(_Transport(t)))
            mask |= 1u << t;
    }
    AtomicStore(slot.transportMask, mask);
    const int count = AnnouncedParamCount();
    AtomicStore(slot.numParameters, count);
    SendParamHints(count);
    FlushBeforeOpen();

    try {
        OpenClient(saveName.c_str(), m_Client);
        InstanceNameChanged();
    } catch (...) {
        return false;
    }
    m_Initialised.store(true);
    return true;
}

void QuorvelConnection::ParamInfoChanged(int index)
{
    if (index < 0 || index >= m_Client->GetNumParams())
        return;
    ParamInfoEvent event;
    event.index = index;
    m_Client->GetParamInfo(index, event.info);
    // Also when it answered false: a client may have written the name anyway.
    event.info.name[Quorvel::ParamInfo::kMaxNameLength] = '\0';
    m_Writer.Push(event);
    SendQuorvelEvent(index, false, -1);
}

void QuorvelConnection::ParamCountChanged()
{
    // Capped as at Initialize: the server keeps no more parameters than that.
    const int count = AnnouncedParamCount();
    if (!OwnsSlot())
        return;
    AtomicStore(Slot().numParameters, count);
    PushUIEvent(UI_PARAM_COUNT, 1, 1, -1);
    SendParamHints(count);
}

void QuorvelConnection::SaveInstanceGUID(Quorvel::GUID id)
{
    if (!id.IsNULL())
        PushUIEvent(UI_INSTANCE_GUID, 0, 0, -1, id.ToString());
}

void QuorvelConnection::LoadInstanceGUID(Quorvel::GUID id)
{
    if (!id.IsNULL())
        PushUIEvent(UI_INSTANCE_GUID, 1, 0, -1, id.ToString());
}

void QuorvelConnection::InstanceNameChanged()
{
    const Quorvel::Client* client = m_Client;
    PushUIEvent(UI_INSTANCE_NAME, 0, 0, -1,
                ClientText<kSaveNameBuffer>([client](char* b) { client->GetInstanceName(b); }));
}

void QuorvelConnection::SetAutoFocus()
{
    PushUIEvent(UI_AUTO_FOCUS, 1, 1, -1);
}

void QuorvelConnection::ReloadAllDefaultMappings()
{
    const Quorvel::Client* client = m_Client;
    PushUIEvent(UI_DEFAULT_MAPPINGS, 0, 0, -1,
                ClientText<kSaveNameBuffer>([client](char* b) { client->GetSaveName(b); }));
}

void QuorvelConnection::ClientInfoChanged()
{
    // A slot given to a client of a later server is that client's to name.
    if (!OwnsSlot())
        return;
    ExtractNameTypeMfrFromClient();
    PushUIEvent(UI_CLIENT_NAMES, 0, 0, -1);
}
