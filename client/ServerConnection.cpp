/*
 * Gives the process one shared connection to the server's registry, launching the server when the
 * mapped registry names no live one. A caller takes a number from CurrentAttempt and later passes
 * it to Get, which returns the existing connection, rethrows the last failure when the number is
 * out of date, or runs the constructor. The constructor maps the registry, launches if needed and
 * polls through IsRunning.
 */
#include "client/ServerConnection.h"

#include "server/protocol/SharedMemoryClient.h"
#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"

#include <exception>
#include <mutex>

namespace {

// Never destroyed: the mapping serves every connection until the process ends.
struct Attempts {
    std::mutex lock;  // guards the fields, never held during a start
    ServerConnection* connection = nullptr;
    unsigned current = 0;
    std::exception_ptr lastFailure;
};

Attempts& TheAttempts()
{
    static Attempts* attempts = new Attempts();
    return *attempts;
}

} // namespace

unsigned ServerConnection::CurrentAttempt()
{
    Attempts& attempts = TheAttempts();
    std::lock_guard<std::mutex> hold(attempts.lock);
    return attempts.current;
}

// The lock named starting is held through the whole launch, so a second caller waits and then
// finds the first one's result; attempts.lock is held just while the fields are touched.
ServerConnection& ServerConnection::Get(unsigned attempt)
{
    static std::mutex starting;
    std::lock_guard<std::mutex> start(starting);
    Attempts& attempts = TheAttempts();
    {
        std::lock_guard<std::mutex> hold(attempts.lock);
        if (attempts.connection != nullptr)
            return *attempts.connection;
        // Connections built before the attempt failed share its end: the server it
        // launched did not come, and launching it again for each would hold the worker
        // for seconds per connection.
        if (attempt != attempts.current && attempts.lastFailure)
            std::rethrow_exception(attempts.lastFailure);
    }
    try {
        auto* connection = new ServerConnection();
        std::lock_guard<std::mutex> hold(attempts.lock);
        attempts.connection = connection;
        return *connection;
    } catch (...) {
        std::lock_guard<std::mutex> hold(attempts.lock);
        attempts.lastFailure = std::current_exception();
        // If attempt 0 fails, current becomes 1: a caller still holding 0 gets the stored failure,
        // while one built later holds 1 and launches again.
        ++attempts.current;
        throw;
    }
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
    // The magic can outlast the server that wrote it, so the process id is checked too.
    if (AtomicLoad(registry.magic) != kRegistryMagic)
        return false;
    const int processId = AtomicLoad(registry.serverProcessId);
    return processId != 0 && Process::IsProcessAlive(processId);
}

bool ServerConnection::Wait(int ms) const
{
    // 5000 ms gives 501 looks; the added one makes even 0 ms look once.
    const int polls = ms / kPollMs + 1;
    for (int i = 0; i < polls; ++i) {
        if (IsRunning())
            return true;
        Platform::SleepMs(kPollMs);
    }
    return false;
}
