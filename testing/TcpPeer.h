#pragma once
// The far end of a TCP connection for tests: connects to a port on the loopback
// interface, sends bytes, receives what arrives, and hangs up politely or with a reset.
//
// Thread contract: one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class TcpPeer {
public:
    // Connects to 127.0.0.1:port, from the source address when one is given (any of
    // 127.0.0.0/8 works on loopback); Connected() says whether it worked.
    explicit TcpPeer(int port, const std::string& source = "");
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool Connected() const { return m_Socket >= 0; }
    bool Send(const std::vector<std::uint8_t>& bytes);
    // What arrives within timeoutMs (real time); stops as soon as at least `wanted`
    // bytes came.
    std::vector<std::uint8_t> Receive(std::size_t wanted, int timeoutMs = 2000);
    // True when the other side has closed the connection (within timeoutMs).
    bool ClosedByOtherSide(int timeoutMs = 2000);
    // Shrinks the receive buffer so that the other side's writes stall soon.
    void ShrinkReceiveBuffer();
    void Close();
    // Closes with a reset instead of an orderly end.
    void Reset();

private:
    int m_Socket = -1;
};

} // namespace Testing
