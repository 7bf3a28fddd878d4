#pragma once
// The client registry: the one block of shared memory ("QuorvelServer" 0) through which
// every client process finds the server. A header carries one request at a time (add,
// open, remove) and 253 slots carry the clients. The layout is fixed for every process,
// 32-bit or 64-bit; this header needs no server code, so the client library uses it too.
//
// Fields that the other side polls (request bytes, result, magic, slot ids) go through
// AtomicLoad/AtomicStore (server/protocol/SharedRecord.h); texts through ReadSharedText.
#include "SDK/include/GUID.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/SharedRecord.h"

#include <cstddef>
#include <cstdint>

// One client's slot.
struct ClientData {
    std::int32_t id;             // -1: free; written by the server
    std::int32_t processId;      // the client's process
    std::int32_t numParameters;
    std::int32_t numPresets;
    std::uint32_t transportMask; // bit t: the client takes transport command t
    char name[261];              // at most 260 characters, terminated
    char mfrName[261];
    char typeName[33];           // at most 32 characters
    QueueInfo serverQueue;       // the server's listening socket (client -> server)
    QueueInfo clientQueue;       // the client's listening socket (server -> client)
    std::uint8_t reserved;
};

// A request byte's states. The server takes a raised request before it serves it, so a
// client that stops waiting can withdraw only a request nobody serves: one withdrawn
// while the server added the client would be made again and add it twice.
enum RequestState : std::uint8_t { kRequestIdle = 0, kRequestRaised = 1, kRequestTaken = 2 };

struct ServerData {
    std::int32_t serverProcessId;
    std::uint32_t magic;
    std::int32_t numClients;
    std::int32_t nextClientId;
    std::uint8_t addRequest;     // a RequestState: raised by a client, cleared by the server
    std::uint8_t removeRequest;
    std::uint8_t openRequest;
    char openFileName[265];      // at most 261 characters, terminated
    _QuorvelGUID openGUID;       // the client type of an open request
    std::uint8_t result;         // of the last served request: 0 success, 1 failure
    std::uint8_t reserved[3];
    std::int32_t callerId;       // the client of a remove or open request
    ClientData clients[253];
};

// Server: takes the raised request, or the one it took on an earlier tick and left for a
// later one; false when the client withdrew it. Read first: the server asks at every tick,
// and an idle byte needs no locked exchange.
inline bool TakeRequest(std::uint8_t& request)
{
    const std::uint8_t seen = AtomicLoad(request);
    return seen == kRequestTaken || (seen == kRequestRaised && AtomicReplace(request, kRequestRaised, kRequestTaken));
}

// Client: withdraws its raised request; false when the server has taken it, whose answer
// then comes.
inline bool WithdrawRequest(std::uint8_t& request)
{
    return AtomicReplace(request, kRequestRaised, kRequestIdle);
}

inline constexpr std::uint32_t kRegistryMagic = 0x0A0703A9;  // the server object lives
inline constexpr std::uint32_t kRegistryLost = 0xDEADBEEF;   // the server is gone
inline constexpr int kRegistryId = 0;                         // the block's number after the stem
inline constexpr int kMaxClients = 253;
inline constexpr std::size_t kMaxOpenFileNameLength = 261;
inline constexpr std::size_t kMaxClientNameLength = 260;
inline constexpr std::size_t kMaxTypeNameLength = 32;

static_assert(sizeof(ClientData) == 704);
static_assert(offsetof(ClientData, id) == 0);
static_assert(offsetof(ClientData, processId) == 4);
static_assert(offsetof(ClientData, numParameters) == 8);
static_assert(offsetof(ClientData, numPresets) == 12);
static_assert(offsetof(ClientData, transportMask) == 16);
static_assert(offsetof(ClientData, name) == 20);
static_assert(offsetof(ClientData, mfrName) == 281);
static_assert(offsetof(ClientData, typeName) == 542);
static_assert(offsetof(ClientData, serverQueue) == 575);
static_assert(offsetof(ClientData, clientQueue) == 639);
static_assert(offsetof(ClientData, reserved) == 703);

static_assert(sizeof(ServerData) == 178420);
static_assert(offsetof(ServerData, serverProcessId) == 0);
static_assert(offsetof(ServerData, magic) == 4);
static_assert(offsetof(ServerData, numClients) == 8);
static_assert(offsetof(ServerData, nextClientId) == 12);
static_assert(offsetof(ServerData, addRequest) == 16);
static_assert(offsetof(ServerData, removeRequest) == 17);
static_assert(offsetof(ServerData, openRequest) == 18);
static_assert(offsetof(ServerData, openFileName) == 19);
static_assert(offsetof(ServerData, openGUID) == 284);
static_assert(offsetof(ServerData, result) == 300);
static_assert(offsetof(ServerData, reserved) == 301);
static_assert(offsetof(ServerData, callerId) == 304);
static_assert(offsetof(ServerData, clients) == 308);
