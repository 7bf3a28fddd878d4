// The three functions of the client library that clients look up by name.
#include "SDK/include/Connection.h"
#include "client/QuorvelConnection.h"

#include <cstdio>
#include <exception>

#define QUORVEL_EXPORT extern "C" __attribute__((visibility("default")))

QUORVEL_EXPORT int DLLGetVersion()
{
    return Quorvel::CLIENT_LIBRARY_VERSION;
}

// Null when the connection cannot be made; nothing thrown leaves the library.
QUORVEL_EXPORT Quorvel::Connection* DLLCreate(Quorvel::Client* client)
{
    if (client == nullptr)
        return nullptr;
    try {
        return new QuorvelConnection(client);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QuorvelClient: no connection to the server: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "QuorvelClient: no connection to the server\n");
    }
    return nullptr;
}

QUORVEL_EXPORT void DLLDestroy(Quorvel::Connection* connection)
{
    delete connection;
}
