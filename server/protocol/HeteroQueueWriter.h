#pragma once
// The sending end of one direction of a client connection: it connects to the path
// that the peer published and sends one frame per Push. A frame that cannot go out at
// once (no peer yet, a busy writer, a full socket for 10 ms, an error) is dropped whole:
// there is no retry and no queue, and the peer's parser never sees half a frame.
//
// Thread contract: Push and TryConnect may be called from any thread; the writer's
// mutex serialises whole frames. Construct and destroy while no Push runs.
#include "midi/ProcessLocks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct QueueInfo;

class HeteroQueueWriter {
public:
    static constexpr int kLockWaitMs = 2000;
    static constexpr int kSendTimeoutMs = 10;

    // Keeps a reference to the peer's published path and tries to connect at once.
    explicit HeteroQueueWriter(QueueInfo& peer);
    ~HeteroQueueWriter();
    HeteroQueueWriter(const HeteroQueueWriter&) = delete;
    HeteroQueueWriter& operator=(const HeteroQueueWriter&) = delete;

    // Connects when not connected yet and the peer has published its path.
    void TryConnect();

    // Sends one frame holding the record; true when it went out whole.
    template <class T>
    bool Push(const T& record)
    {
        static_assert(sizeof(T) <= 255);
        return PushFrame(T::kType, &record, std::uint8_t(sizeof(T)));
    }

    bool IsConnected() const { return m_Socket >= 0; }

private:
    bool PushFrame(std::uint8_t type, const void* record, std::uint8_t size);
    // Called holding the mutex (or before anyone can Push).
    void ConnectLocked();
    void CloseSocket();

    QueueInfo& m_Peer;
    int m_Socket = -1;
    // Set when a frame went out in part: the stream is out of step and is given up.
    bool m_Broken = false;
    std::vector<unsigned char> m_Buffer;
    std::unique_ptr<Process::IMutex> m_Mutex;
};
