// A client library at the fixed path that records what its one client's connection is
// asked to do, so that tests can see what a device reports to the server.
#include "SDK/ClientLib/DummyConnection.h"
#include "SDK/include/Client.h"

#include <string>
#include <vector>

// C linkage and default visibility keep these names plain and exported, so the device and the
// tests can look them up by string.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Both globals belong to the library and not to a connection, so the log can still be read after
// the connection is deleted.
std::vector<std::string> g_Log;
Quorvel::Client* g_Client = nullptr;

std::string Line(const char* call, int a, float b)
{
    char value[32];
    // %g drops trailing zeros, so a value of 1.0f is logged as "1" and a whole line reads
    // "SendEvent 8 0".
    std::snprintf(value, sizeof value, "%g", double(b));
    return std::string(call) + " " + std::to_string(a) + " " + value;
}

class RecordingConnection final : public DummyConnection {
public:
    bool Initialize() override
    {
        g_Log.push_back("Initialize");
        return true;
    }
    void Update() override {}
    void SendEvent(int index, bool flag) override { g_Log.push_back(Line("SendEvent", index, flag ? 1.0f : 0.0f)); }
    void SendTransport(_Transport transport, float value) override
    {
        g_Log.push_back(Line("SendTransport", int(transport), value));
    }
    void ParamInfoChanged(int index) override { g_Log.push_back("ParamInfoChanged " + std::to_string(index)); }
    void SetAutoFocus() override { g_Log.push_back("SetAutoFocus"); }
};

} // namespace

STUB_EXPORT int DLLGetVersion()
{
    return Quorvel::CLIENT_LIBRARY_VERSION;
}

STUB_EXPORT Quorvel::Connection* DLLCreate(Quorvel::Client* client)
{
    // Kept so that StubClient can hand a test the device's own client object; DLLDestroy sets it
    // back to null.
    g_Client = client;
    return new RecordingConnection();
}

STUB_EXPORT void DLLDestroy(Quorvel::Connection* connection)
{
    g_Log.push_back("Destroy");
    g_Client = nullptr;
    delete connection;
}

STUB_EXPORT std::vector<std::string>* StubLog()
{
    return &g_Log;
}

STUB_EXPORT Quorvel::Client* StubClient()
{
    return g_Client;
}
