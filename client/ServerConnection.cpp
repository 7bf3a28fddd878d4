#include "client/ServerConnection.h"

#include "server/protocol/SharedMemoryClient.h"
#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"

#include <mutex>

ServerConnection& ServerConnection::Get()
{
    static std::mutex lock;
    // Never destroyed: the mapping serves every connection until the process ends.
    static ServerConnection* instance = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (instance == nullptr)
        instance = new ServerConnection();
    return *instance;
}

ServerConnection::ServerConnection()
    : m_Registry(std::make_unique<Process::SharedMemoryClient<ServerData>>(GetHostMemoryName(), kRegistryId))
{
    if (IsRunning())
        return;
    if (!Process::LaunchExecutable(GetServerExecutable(), GetServerDirectory(), false))
        throw GeneralError("Can't locate server");
    if (!Wait(kServerStartWaitMs))
        throw GeneralError("Timeout waiting for server to start");
}

ServerConnection::~ServerConnection() = default;

ServerData& ServerConnection::Registry()
{
    return *m_Registry->Get();
}

bool ServerConnection::IsRunning() const
{
    const ServerData& registry = *m_Registry->Get();
    if (AtomicLoad(registry.magic) != kRegistryMagic)
        return false;
    const int processId = AtomicLoad(registry.serverProcessId);
    return processId != 0 && Process::IsProcessAlive(processId);
}

bool ServerConnection::Wait(int ms) const
{
    const int polls = ms / kPollMs + 1;
    for (int i = 0; i < polls; ++i) {
        if (IsRunning())
            return true;
        Platform::SleepMs(kPollMs);
    }
    return false;
}
