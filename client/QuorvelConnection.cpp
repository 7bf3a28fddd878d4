#include "client/QuorvelConnection.h"

#include "client/ServerConnection.h"
#include "platform/core/HostTime.h"
#include "server/protocol/QueueInfo.h"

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
      m_Link(std::make_shared<Link>()),
      m_Reader(m_ClientQueue),
      m_Writer(m_ServerQueue, kSendBacklogBytes, HeteroQueueWriter::Drain::OnPush),
      m_ParamRequests(m_Reader),
      m_UIEvents(m_Reader),
      m_TransportEvents(m_Reader),
      m_ParamInfoRequests(m_Reader),
      m_CriticalSection(Process::CreateICriticalSection())
{
    m_Link->owner = this;
    try {
        AwaitRegistration([link = m_Link](ClientData& slot) {
            WithOwner(link, [&slot](QuorvelConnection& connection) { connection.Attach(slot); });
        });
    } catch (...) {
        m_Link->owner = nullptr;
        throw;
    }
}

QuorvelConnection::~QuorvelConnection()
{
    // First: a step of the worker that uses the connection ends before anything goes.
    std::lock_guard<std::mutex> hold(m_Link->lock);
    m_Link->owner = nullptr;
}

void QuorvelConnection::WithOwner(const std::shared_ptr<Link>& link,
                                  const std::function<void(QuorvelConnection&)>& use)
{
    std::lock_guard<std::mutex> hold(link->lock);
    if (link->owner != nullptr)
        use(*link->owner);
}

void QuorvelConnection::Attach(ClientData& slot)
{
    if (m_Reader.IsListening())
        WriteQueuePath(slot.clientQueue, m_Reader.Path());
    WriteQueuePath(m_ServerQueue, ReadQueuePath(slot.serverQueue));
    m_Writer.TryConnect();
    m_Writer.Flush();
}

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

void QuorvelConnection::PushUIEvent(std::int32_t type, std::uint8_t arg1, std::uint8_t arg2, std::int32_t value,
                                    const std::string& text)
{
    const UIEvent event = MakeUIEvent(type, arg1, arg2, value, text);
    {
        std::lock_guard<std::mutex> hold(m_HoldLock);
        if (m_OpenPending.load()) {
            m_Held.push_back(event);
            return;
        }
    }
    m_Writer.Push(event);
}

QuorvelConnection::Opening QuorvelConnection::ReadOpening()
{
    Opening opening;
    const Quorvel::Client* client = m_Client;
    // The count read here is the newest: a change kept before it is in the opening.
    m_CountChangeKept.store(false);
    // As the slot keeps them.
    opening.name = ClientText<kNameBuffer>([client](char* b) { client->GetName(b); }).substr(0, kMaxClientNameLength);
    opening.mfr = ClientText<kNameBuffer>([client](char* b) { client->GetMfr(b); }).substr(0, kMaxClientNameLength);
    opening.type = ClientText<kNameBuffer>([client](char* b) { client->GetType(b); }).substr(0, kMaxTypeNameLength);
    if (!KeepsFirstVersion(opening.mfr, opening.name))
        m_ClientVersion.store(m_Client->GetVersion());
    m_HostIsApple.store(opening.mfr == "Apple");

    opening.saveName = ClientText<kSaveNameBuffer>([client](char* b) { client->GetSaveName(b); });
    if (opening.name.empty())
        opening.name = opening.saveName.substr(0, kMaxClientNameLength);
    // Every instance starts named after its client.
    if (ClientText<kSaveNameBuffer>([client](char* b) { client->GetInstanceName(b); }).empty())
        m_Client->SaveInstanceName(opening.name.c_str());
    opening.instanceName = ClientText<kSaveNameBuffer>([client](char* b) { client->GetInstanceName(b); });

    opening.numPresets = m_Client->GetNumPresets();
    for (int t = 0; t < NUM_TRANSPORTS; ++t) {
        if (m_Client->SupportsTransport(_Transport(t)))
            opening.transportMask |= 1u << t;
    }
    opening.numParams = AnnouncedParamCount();
    const bool hasHints = m_ClientVersion.load() >= 5;
    for (int i = 0; i < opening.numParams; ++i)
        opening.hints.push_back(hasHints ? m_Client->GetParamControlHint(i) : 0);
    opening.guid = m_Client->GetGUID();
    return opening;
}

bool QuorvelConnection::Initialize()
{
    // Without a server the connection does nothing, and the plug-in works on without it.
    if (m_Initialised.load() || m_OpenPending.load() || WithoutServer())
        return true;
    auto opening = std::make_shared<const Opening>(ReadOpening());
    m_NumPresets.store(opening->numPresets);
    {
        std::lock_guard<std::mutex> hold(m_HoldLock);
        m_OpenPending.store(true);
    }
    OpenSteps steps;
    steps.before = [link = m_Link, opening] {
        WithOwner(link, [&](QuorvelConnection& connection) { connection.PrepareOpen(*opening); });
        FlushBeforeOpen(link);
    };
    steps.after = [link = m_Link, opening] {
        WithOwner(link, [&](QuorvelConnection& connection) { connection.Opened(*opening); });
    };
    steps.failed = [link = m_Link] { WithOwner(link, [](QuorvelConnection& connection) { connection.OpenFailed(); }); };
    const auto done = QueueOpen(opening->saveName.c_str(), opening->guid, std::move(steps));
    if (!done->Wait())
        return true;  // the open call ends off this thread
    try {
        done->Rethrow();
    } catch (...) {
        return false;
    }
    return true;
}

void QuorvelConnection::PrepareOpen(const Opening& opening)
{
    ClientData& slot = Slot();
    WriteSharedText(slot.name, sizeof slot.name, opening.name);
    WriteSharedText(slot.mfrName, sizeof slot.mfrName, opening.mfr);
    WriteSharedText(slot.typeName, sizeof slot.typeName, opening.type);
    AtomicStore(slot.numPresets, opening.numPresets);
    AtomicStore(slot.transportMask, opening.transportMask);
    AtomicStore(slot.numParameters, opening.numParams);
    for (int i = 0; i < opening.numParams; ++i)
        m_Writer.Push(ParamHint{i, opening.hints[std::size_t(i)]});
}

void QuorvelConnection::FlushBeforeOpen(const std::shared_ptr<Link>& link)
{
    // The server gathers the hints while it serves the open request, so they must have
    // left first; it reads between its ticks. One that reads nothing for this long still
    // gets the request, and the hints follow with the next Update.
    for (int poll = 0; poll < kHintFlushPolls; ++poll) {
        bool flushed = true;
        WithOwner(link, [&flushed](QuorvelConnection& connection) { flushed = connection.m_Writer.Flush(); });
        if (flushed)
            return;
        Platform::SleepMs(ServerConnection::kPollMs);
    }
}

void QuorvelConnection::Opened(const Opening& opening)
{
    std::lock_guard<std::mutex> hold(m_HoldLock);
    m_Writer.Push(MakeUIEvent(UI_INSTANCE_NAME, 0, 0, -1, opening.instanceName));
    m_Initialised.store(true);
    SendHeldUIEvents();
}

void QuorvelConnection::OpenFailed()
{
    std::lock_guard<std::mutex> hold(m_HoldLock);
    SendHeldUIEvents();
}

void QuorvelConnection::SendHeldUIEvents()
{
    m_OpenPending.store(false);
    for (const UIEvent& event : m_Held)
        m_Writer.Push(event);
    m_Held.clear();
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
    if (!IsRegistered()) {
        m_CountChangeKept.store(true);
        return;
    }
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
