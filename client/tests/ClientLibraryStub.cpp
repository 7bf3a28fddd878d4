// Stand-ins for the client library at the fixed path, one per line of the connector's
// status table; which exports each has is chosen when it is built.
#include "SDK/ClientLib/DummyConnection.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_Creates = 0;
int g_Destroys = 0;

// Tells itself apart from the connector's own do-nothing connection.
class StubConnection final : public DummyConnection {
public:
    bool Learn() const override { return true; }
};

} // namespace

#ifdef STUB_VERSION
STUB_EXPORT int DLLGetVersion()
{
    return STUB_VERSION;
}
#endif

#ifdef STUB_CREATE
STUB_EXPORT Quorvel::Connection* DLLCreate(Quorvel::Client*)
{
    ++g_Creates;
    return STUB_CREATE_NULL ? nullptr : new StubConnection();
}
#endif

STUB_EXPORT void DLLDestroy(Quorvel::Connection* connection)
{
    ++g_Destroys;
    delete connection;
}

STUB_EXPORT int StubCreates()
{
    return g_Creates;
}

STUB_EXPORT int StubDestroys()
{
    return g_Destroys;
}
