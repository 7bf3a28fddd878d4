#include "testing/TcpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace Testing {

TcpPeer::TcpPeer(int port, const std::string& source)
{
    m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Socket < 0)
        return;
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (bind(m_Socket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            Close();
            return;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_Socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        Close();
}

TcpPeer::~TcpPeer()
{
    Close();
}

bool TcpPeer::Send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t sent = 0;
    while (m_Socket >= 0 && sent < bytes.size()) {
        const ssize_t n = send(m_Socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return sent == bytes.size();
}

std::vector<std::uint8_t> TcpPeer::Receive(std::size_t wanted, int timeoutMs)
{
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_Socket >= 0 && got.size() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_Socket, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            break;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(m_Socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

bool TcpPeer::ClosedByOtherSide(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_Socket >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_Socket, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            return false;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(m_Socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

void TcpPeer::ShrinkReceiveBuffer()
{
    const int size = 1;
    setsockopt(m_Socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

void TcpPeer::Close()
{
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
}

void TcpPeer::Reset()
{
    if (m_Socket < 0)
        return;
    const linger hard{1, 0};
    setsockopt(m_Socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
}

} // namespace Testing
