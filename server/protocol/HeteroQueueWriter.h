#pragma once
// The sending end of one direction of a client connection: it connects to the path
// that the peer published and sends one frame per Push.
//
// A plain writer drops a frame that cannot go out at once (no peer yet, a busy writer,
// a full socket for 10 ms, an error) whole: there is no retry and no queue, and the
// peer's parser never sees half a frame.
//
// A writer with a backlog never waits for the peer: what does not fit in the socket is
// kept, in order, and sent as the socket drains. The server's writers send it from their
// thread's run loop; a Push that would pass the bound is refused and marks the writer as
// overflowed, since its peer has stopped reading. A client's writer (Drain::OnPush) sends
// it at its next Push and at Flush, on whichever thread calls them, and refuses frames
// only while the backlog is full: a server busy for a while (a device scan, a port-list
// refresh, a loaded machine) must not cost the client's reports. It also keeps what is
// pushed before the peer has published its path, and sends it first once it connects:
// a client's registration may end after the client began to report. Records pushed under a key may take
// the place of an older one of the same key that still waits whole in the backlog (a
// newer value of a parameter the peer has not read yet), so that a peer that reads is
// never buried under values that a newer one has already overtaken.
//
// Thread contract: a plain writer's Push and TryConnect may be called from any thread;
// the writer's mutex serialises whole frames. A writer with a backlog belongs to the
// thread that built it (its run loop sends the backlog), unless it drains on push: then
// Push and Flush may be called from any thread. Construct and destroy while no Push runs.
#include "midi/ProcessLocks.h"
#include "platform/core/RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct QueueInfo;

class HeteroQueueWriter {
public:
    static constexpr int kLockWaitMs = 2000;
    static constexpr int kSendTimeoutMs = 10;

    // Keeps a reference to the peer's published path and tries to connect at once.
    explicit HeteroQueueWriter(QueueInfo& peer);
    // How a writer with a backlog sends what waits.
    enum class Drain {
        RunLoop,  // from the calling thread's run loop; a full backlog gives the peer up
        OnPush,   // at the next Push and at Flush; a full backlog refuses frames meanwhile
    };
    // A writer that keeps up to backlogBytes unsent.
    HeteroQueueWriter(QueueInfo& peer, std::size_t backlogBytes, Drain drain = Drain::RunLoop);
    ~HeteroQueueWriter();
    HeteroQueueWriter(const HeteroQueueWriter&) = delete;
    HeteroQueueWriter& operator=(const HeteroQueueWriter&) = delete;

    // Connects when not connected yet and the peer has published its path.
    void TryConnect();
    // Sends what waits in the backlog as far as the socket takes it now; true when
    // nothing waits any more.
    bool Flush();

    // Sends one frame holding the record; true when it went out whole.
    template <class T>
    bool Push(const T& record)
    {
        static_assert(sizeof(T) <= 255);
        return PushFrame(T::kType, &record, std::uint8_t(sizeof(T)));
    }

    // A writer with a backlog: sends the record as Push does, but when the last record
    // pushed under the same key waits whole in the backlog and both are replaceable, the
    // new one is written over it instead. A record that is not replaceable still ends
    // the older one's chance: what follows it must not overtake it.
    template <class T>
    bool PushLatest(const T& record, std::uint32_t key, bool replaceable)
    {
        static_assert(sizeof(T) <= 255);
        return PushKeyedFrame(T::kType, &record, std::uint8_t(sizeof(T)), key, replaceable);
    }

    bool IsConnected() const { return m_Socket >= 0; }
    // Bytes waiting for room in the socket.
    std::size_t BacklogSize() const { return m_Backlog.size(); }
    // Whether a frame was refused because the backlog was full.
    bool HasOverflowed() const { return m_Overflowed; }

private:
    // Where the last record of a key waits: its offset in the stream of bytes that went
    // through the backlog.
    struct Queued {
        std::uint64_t position = 0;
        bool replaceable = false;
    };

    bool PushFrame(std::uint8_t type, const void* record, std::uint8_t size);
    bool PushKeyedFrame(std::uint8_t type, const void* record, std::uint8_t size, std::uint32_t key, bool replaceable);
    // Puts the frame in m_Buffer, connecting first; false (unlocked) when not connected.
    bool BeginFrameLocked(std::uint8_t type, const void* record, std::uint8_t size);
    // Writes the frame in m_Buffer over the key's waiting record; false when it may not.
    bool ReplaceLocked(std::uint32_t key);
    // Sends the frame in m_Buffer now or keeps it in the backlog. Holding the mutex.
    bool QueueLocked();
    // Sends what the socket takes of the backlog; called by the run loop.
    void DrainBacklog();
    // The same, holding the mutex.
    void DrainLocked();
    void WatchWritable(bool watch);
    // Called holding the mutex (or before anyone can Push).
    void ConnectLocked();
    // A writer that drains on push and has no peer yet: frames wait in the backlog.
    bool KeepsUntilConnected() const;
    void CloseSocket();

    QueueInfo& m_Peer;
    int m_Socket = -1;
    // Set when a frame went out in part: the stream is out of step and is given up.
    bool m_Broken = false;
    std::vector<unsigned char> m_Buffer;
    std::unique_ptr<Process::IMutex> m_Mutex;
    const std::size_t m_BacklogLimit = 0;  // 0: a plain writer
    std::vector<unsigned char> m_Backlog;
    // Bytes that left the backlog so far: the position of its first byte.
    std::uint64_t m_BacklogStart = 0;
    std::unordered_map<std::uint32_t, Queued> m_Latest;
    bool m_Overflowed = false;
    const Drain m_Drain = Drain::RunLoop;
    // A full backlog of a writer that drains on push is said once until it drains.
    bool m_SaidFull = false;
    std::shared_ptr<Platform::RunLoop> m_Loop;
    Platform::RunLoop::SourceId m_WritableSource = 0;
};
