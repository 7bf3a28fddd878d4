#pragma once
// The client's side of one proxy, spoken in raw socket frames: it listens on a socket
// path of its own published in the slot (where the proxy's writer connects), connects
// to the path the proxy published, sends frames byte by byte and reads back what the
// proxy sent.
#include "server/protocol/Messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ClientData;

struct Frame {
    std::uint8_t type = 0;
    std::vector<unsigned char> payload;

    template <class T>
    T As() const
    {
        T record{};
        std::memcpy(static_cast<void*>(&record), payload.data(), std::min(payload.size(), sizeof(T)));
        return record;
    }
};

class RawClient {
public:
    // Listens and publishes the path in the slot's client queue.
    explicit RawClient(ClientData& slot);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects to the proxy's published socket (once).
    void Connect();
    void SendBytes(const void* bytes, std::size_t size);
    // One frame with the record's size as its length.
    template <class T>
    void Send(const T& record)
    {
        SendFrame(T::kType, &record, sizeof(T));
    }
    void SendFrame(std::uint8_t type, const void* payload, std::size_t size);

    // Every whole frame the proxy sent since the last call; with maxBytes, reads no more
    // than that from the socket (a client that reads slowly).
    std::vector<Frame> Receive(std::size_t maxBytes = SIZE_MAX);
    // Only the frames of T's type, as records.
    template <class T>
    std::vector<T> ReceiveAll(std::size_t maxBytes = SIZE_MAX)
    {
        std::vector<T> records;
        for (const Frame& frame : Receive(maxBytes))
            if (frame.type == T::kType)
                records.push_back(frame.As<T>());
        return records;
    }

private:
    void ReadAvailable(std::size_t maxBytes);

    ClientData& m_Slot;
    std::string m_Path;
    int m_Listener = -1;
    int m_Incoming = -1;
    int m_Outgoing = -1;
    std::vector<unsigned char> m_Pending;
};
