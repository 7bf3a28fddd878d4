/*
 * Plays a client over two Unix stream sockets, one for each direction. The constructor listens and
 * publishes its path in the slot; the outgoing socket is connected by the first send, from the
 * path the slot holds by then. A frame is a type byte, a length byte and the payload. Incoming
 * bytes collect in a pending buffer, from which whole frames are cut, so a frame may arrive over
 * several calls.
 */
#include "server/clients/tests/RawClient.h"

#include "server/protocol/QueueInfo.h"
#include "server/protocol/ServerData.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

namespace {

sockaddr_un Address(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

} // namespace

RawClient::RawClient(ClientData& slot) : m_Slot(slot), m_Path(NewSocketPath())
{
    m_Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(m_Path);
    EXPECT_EQ(bind(m_Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(m_Listener, 4), 0);
    // Published only once the socket listens, so whoever reads the path can connect at once.
    WriteQueuePath(slot.clientQueue, m_Path);
}

RawClient::~RawClient()
{
    for (const int fd : {m_Listener, m_Incoming, m_Outgoing})
        if (fd >= 0)
            close(fd);
    // Closing a bound socket leaves its file behind.
    unlink(m_Path.c_str());
}

void RawClient::Connect()
{
    if (m_Outgoing >= 0)
        return;
    m_Outgoing = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(ReadQueuePath(m_Slot.serverQueue));
    ASSERT_EQ(connect(m_Outgoing, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

void RawClient::SendBytes(const void* bytes, std::size_t size)
{
    Connect();
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        // A send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL a closed
        // peer would end the test process by SIGPIPE instead of failing the assertion.
        const ssize_t sent = send(m_Outgoing, at, size, MSG_NOSIGNAL);
        ASSERT_GT(sent, 0) << "errno " << errno;
        at += sent;
        size -= std::size_t(sent);
    }
}

void RawClient::SendFrame(std::uint8_t type, const void* payload, std::size_t size)
{
    // The length is one byte, so a payload may have at most 255 bytes.
    std::vector<unsigned char> frame{type, std::uint8_t(size)};
    const auto* bytes = static_cast<const unsigned char*>(payload);
    frame.insert(frame.end(), bytes, bytes + size);
    SendBytes(frame.data(), frame.size());
}

void RawClient::ReadAvailable(std::size_t maxBytes)
{
    // The listener does not block: with no connection waiting this stays -1 and the next call
    // tries again.
    if (m_Incoming < 0)
        m_Incoming = accept4(m_Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (m_Incoming < 0)
        return;
    unsigned char buffer[4096];
    ssize_t got;
    while (maxBytes > 0 && (got = recv(m_Incoming, buffer, std::min(sizeof buffer, maxBytes), 0)) > 0) {
        m_Pending.insert(m_Pending.end(), buffer, buffer + got);
        maxBytes -= std::size_t(got);
    }
}

std::vector<Frame> RawClient::Receive(std::size_t maxBytes)
{
    ReadAvailable(maxBytes);
    std::vector<Frame> frames;
    std::size_t at = 0;
    // The first test guards the read of the length byte. With 5 bytes pending and lengths 1 and 3,
    // the first frame takes 3 bytes and the other 2 wait for the rest.
    while (m_Pending.size() - at >= 2 && m_Pending.size() - at >= 2u + m_Pending[at + 1]) {
        Frame frame;
        frame.type = m_Pending[at];
        frame.payload.assign(m_Pending.begin() + std::ptrdiff_t(at) + 2,
                             m_Pending.begin() + std::ptrdiff_t(at) + 2 + m_Pending[at + 1]);
        at += 2u + m_Pending[at + 1];
        frames.push_back(std::move(frame));
    }
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + std::ptrdiff_t(at));
    return frames;
}
