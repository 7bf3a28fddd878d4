#pragma once
// A read stream and a write stream on one connected socket. The read stream tells its
// client, on the run loop it is scheduled on, when bytes wait, when the peer has ended
// the stream and when the connection failed; the write stream says whether the socket
// takes bytes now and writes without waiting.
//
// Thread contract: a pair belongs to one thread, whose run loop serves the read stream.
#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

enum StreamEvent : int {
    kStreamHasBytesAvailable = 2,
    kStreamErrorOccurred = 8,
    kStreamEndEncountered = 16,
};

class RunLoop;
class SocketHandle;

class ReadStream {
public:
    using Callback = std::function<void(int event)>;

    ~ReadStream();
    ReadStream(const ReadStream&) = delete;
    ReadStream& operator=(const ReadStream&) = delete;

    // The events (a mask) that reach the callback; an empty callback removes the client.
    void SetClient(int events, Callback callback);
    // Serves the stream on the calling thread's run loop while it is open.
    void Schedule();
    void Unschedule();
    bool Open();
    void Close();
    // Up to max bytes: the count read; 0 when none (the end of the stream, or nothing
    // waiting); -1 on an error.
    long Read(std::uint8_t* buffer, long max);
    // The socket closes with the last stream of the pair that says so.
    void SetShouldCloseNativeSocket(bool close);
    // Whether the peer has ended its side of the connection, or the connection failed,
    // now; what it sent before stays to be read. Never waits.
    bool PeerHasEnded() const;

private:
    friend bool CreateSocketStreams(int, std::shared_ptr<ReadStream>*, std::shared_ptr<class WriteStream>*);
    explicit ReadStream(std::shared_ptr<SocketHandle> socket);
    void Arm();
    void Disarm();
    void OnReady();

    std::shared_ptr<SocketHandle> m_Socket;
    std::shared_ptr<RunLoop> m_Loop;  // where it is served
    int m_Events = 0;
    Callback m_Callback;
    bool m_Scheduled = false;
    bool m_Open = false;
    bool m_Ended = false;
    int m_Source = 0;
};

class WriteStream {
public:
    ~WriteStream();
    WriteStream(const WriteStream&) = delete;
    WriteStream& operator=(const WriteStream&) = delete;

    bool Open();
    void Close();
    // Whether a write would take bytes now.
    bool CanAcceptBytes() const;
    // Writes what the socket takes now: the count written (0 when it takes nothing now),
    // -1 on an error.
    long Write(const std::uint8_t* data, long length);
    void SetShouldCloseNativeSocket(bool close);

private:
    friend bool CreateSocketStreams(int, std::shared_ptr<ReadStream>*, std::shared_ptr<WriteStream>*);
    explicit WriteStream(std::shared_ptr<SocketHandle> socket);

    std::shared_ptr<SocketHandle> m_Socket;
    bool m_Open = false;
};

// Makes both streams on a connected socket; false (and neither made) when they cannot
// be had. The socket stays the caller's until a stream is told to close it.
bool CreateSocketStreams(int socket, std::shared_ptr<ReadStream>* read, std::shared_ptr<WriteStream>* write);

// Test hook: the next n pairs cannot be made.
void FailSocketStreamsForTesting(int n);

} // namespace Platform
