#include "server/clients/ServerClient.h"

#include "midi/Process.h"
#include "server/devices/DeviceList.h"
#include "server/protocol/HeteroQueueReader.h"
#include "server/protocol/HeteroQueueWriter.h"
#include "server/protocol/SharedRecord.h"
#include "server/registry/IQuorvelServer.h"
#include "server/registry/ServerData.h"

namespace {

// The liveness test runs on every 11th tick.
constexpr int kLivenessInterval = 10;

} // namespace

ServerClient::ServerClient(int id, ClientData& slot, IQuorvelServer& server)
    : m_Server(server),
      m_Slot(&slot),
      m_Reader(std::make_unique<HeteroQueueReader>(slot.serverQueue)),
      m_Writer(std::make_unique<HeteroQueueWriter>(slot.clientQueue))
{
    // Last: the id tells the client that its slot and the published path are ready.
    AtomicStore(m_Slot->id, id);
}

ServerClient::~ServerClient()
{
    AtomicStore(m_Slot->id, -1);
    DeviceList::DestroyMappings(this);
}

int ServerClient::GetID() const
{
    return AtomicLoad(m_Slot->id, std::memory_order_relaxed);
}

Quorvel::GUID ServerClient::GetUniqueID() const
{
    return m_TypeGUID;
}

int ServerClient::GetNumParameters() const
{
    return AtomicLoad(m_Slot->numParameters, std::memory_order_relaxed);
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

bool ServerClient::ShouldShowInBrowser() const
{
    return GetNumParameters() > 0 && GetUniqueID() != REWIRE_ID && GetClientName() != "Klopfgeist";
}

void ServerClient::Open(const char* fileName, Quorvel::GUID type)
{
    m_TypeGUID = type;
    m_FileName = fileName ? fileName : "";
    m_Open = true;
    DeviceList::CreateMappings(this);
}

void ServerClient::ProcessEvents()
{
    if (++m_LivenessCounter > kLivenessInterval) {
        m_LivenessCounter = 0;
        const int processId = AtomicLoad(m_Slot->processId, std::memory_order_relaxed);
        // Until the client has written its process id there is nothing to test.
        if (processId != 0 && !Process::IsProcessAlive(processId)) {
            m_Server.RemoveClient(GetID());
            return;
        }
    }
}
