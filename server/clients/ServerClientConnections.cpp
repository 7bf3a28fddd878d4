// The process-wide list of open client types and the application delegate's callback.
#include "server/clients/ServerClient.h"

#include "midi/ProcessLocks.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Created at program start, before any thread can connect a client.
const std::unique_ptr<Process::ICriticalSection> g_CallbackCS(Process::CreateICriticalSection());
std::vector<Quorvel::GUID> g_Connected;  // one entry per open client; duplicates allowed
void* g_ConnectionRefcon = nullptr;
void (*g_ConnectionCallback)(void*) = nullptr;

// Holds the callback lock however long it takes. Its holders never wait on anything
// but the callback itself, and the delegate relies on seeing every change, so a
// change is never dropped for a busy lock.
class CallbackLock {
public:
    CallbackLock()
    {
        while (!g_CallbackCS->Enter(ServerClient::kLockWaitMs)) {
        }
    }
    ~CallbackLock() { g_CallbackCS->Exit(); }
    CallbackLock(const CallbackLock&) = delete;
    CallbackLock& operator=(const CallbackLock&) = delete;
};

} // namespace

void ServerClient::SetConnectionCallback(void* refcon, void (*callback)(void*))
{
    CallbackLock hold;
    g_ConnectionRefcon = refcon;
    g_ConnectionCallback = callback;
}

void ServerClient::OnClientConnection(const Quorvel::GUID& type, bool connected)
{
    // The callback runs under the lock, so the delegate cannot unregister (and go)
    // while it is being called.
    CallbackLock hold;
    if (connected) {
        g_Connected.push_back(type);
    } else {
        const auto found = std::find(g_Connected.begin(), g_Connected.end(), type);
        if (found != g_Connected.end())
            g_Connected.erase(found);
    }
    if (g_ConnectionRefcon && g_ConnectionCallback)
        g_ConnectionCallback(g_ConnectionRefcon);
}

bool ServerClient::IsConnected(const Quorvel::GUID& type)
{
    Process::CriticalSectionHolder hold(*g_CallbackCS, kLockWaitMs);
    return hold.Held() && std::find(g_Connected.begin(), g_Connected.end(), type) != g_Connected.end();
}
