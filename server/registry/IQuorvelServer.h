#pragma once
// What a client proxy asks of the server that owns it.
//
// Thread contract: server thread only.
#include "SDK/include/GUID.h"

struct TransportEvent;

// The client type of the ReWire transport client, "{8DA8E7E9-8777-416b-A11F-88462113D258}".
inline constexpr Quorvel::GUID REWIRE_ID{0xE9E7A88D, 0x6B417787, 0x46881FA1, 0x58D21321};

class IQuorvelServer {
public:
    virtual ~IQuorvelServer() = default;
    // Removes and destroys the proxy whose slot carries id; nothing when there is none.
    virtual void RemoveClient(int id) = 0;
    virtual void TransportEventFromClient(const TransportEvent& event) = 0;
    // Puts the clients shown in browsers first, keeping the order within each group.
    virtual void SortClients() = 0;
};
