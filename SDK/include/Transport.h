#pragma once
// The transport commands that a client may take from the server and report to it: the
// number travels in a TransportEvent and is the bit of the client's transport mask.
#include <cstdint>

enum _Transport : std::int32_t {
    TRANSPORT_PLAY = 0,
    TRANSPORT_STOP = 1,
    TRANSPORT_RECORD = 2,
    TRANSPORT_LOOP = 3,
    TRANSPORT_FORWARD = 4,
    TRANSPORT_REWIND = 5,
    TRANSPORT_TEMPO = 6,
};

inline constexpr int NUM_TRANSPORTS = 7;
