#pragma once
// Another program on the JACK server, as a controller or a host would be: a plain JACK
// client with MIDI ports of any name. Its output ports are sources to the MIDI layer,
// its input ports destinations. Bytes written go out in the next process cycle; what
// arrives is kept with its arrival time.
//
// Thread contract: one thread makes and destroys the peer and adds and removes ports;
// Write and Received may be called from any thread (Write from one at a time).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

class JackPeer {
public:
    struct Message {
        std::string port;                 // the input port's short name
        std::vector<std::uint8_t> bytes;  // one JACK MIDI event
        std::uint64_t arrivalNanos;       // CLOCK_MONOTONIC when the process cycle read it
        std::uint64_t frameNanos;         // CLOCK_MONOTONIC of the event's frame
    };

    // Most programs register their ports first and start afterwards; a peer made to start
    // later shows that time, until Start.
    enum class Starting { AtOnce, Later };

    explicit JackPeer(const std::string& clientName, Starting starting = Starting::AtOnce);
    ~JackPeer();
    JackPeer(const JackPeer&) = delete;
    JackPeer& operator=(const JackPeer&) = delete;

    // Whether the client could be opened.
    bool Valid() const;
    // Starts a peer made to start later; false when JACK would not.
    bool Start();
    // The client's name as JACK gave it.
    std::string Name() const;

    bool AddOutput(const std::string& port);
    bool AddInput(const std::string& port);
    void RemovePort(const std::string& port);
    // A metadata property of the client or of one of its ports, as a tool would set it.
    bool SetClientProperty(const std::string& key, const std::string& value);
    bool SetPortProperty(const std::string& port, const std::string& key, const std::string& value);

    // Whether the port has a connection as the peer's JACK library counts them: with
    // jackd's, that of the cycle running now, so that what the port writes next reaches
    // the other end.
    bool Connected(const std::string& port) const;
    // Queues one event for an output port; false when the port is unknown or full.
    bool Write(const std::string& port, const std::vector<std::uint8_t>& bytes);
    // What arrived so far, waiting up to timeoutMs for at least count messages.
    std::vector<Message> Received(std::size_t count = 0, int timeoutMs = 0);

    struct Impl;

private:
    // Closes the client; false when JACK did not let it (the test fails).
    bool Close(bool deactivate);

    std::unique_ptr<Impl> m_Impl;
};

} // namespace Testing
