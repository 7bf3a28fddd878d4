// The network transport: the phone app's listener and its service, the peer list, and
// the port objects of each peer.
#include "server/devices/NetworkDeviceOSX.h"

#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/RefCounted.h"
#include "platform/core/HostTime.h"
#include "platform/core/RunLoop.h"
#include "platform/net/NetService.h"
#include "platform/net/SocketStreams.h"
#include "platform/net/TcpListener.h"
#include "server/app/QuorvelApp.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/NetworkDeviceClass.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace Network {

// One accepted connection's address as the accept gave it, and the handle its ports
// report (never 0, never reused in the process).
struct PeerAddress {
    std::vector<std::uint8_t> data;
    int handle = 0;
};

// Whether the peer list still holds the peer with that address (its ports are open).
bool IsPeerConnected(const PeerAddress* address);
// The peer with that address ended its stream: it leaves the list and the devices are
// rescanned. Nothing when it has left already.
void OnPeerEnded(const PeerAddress* address);

} // namespace Network

class NetworkInput : public MIDI::Input {
public:
    static constexpr long kReadSize = 1024;
    // After a full read the stream rests this long, so that a peer sending without pause
    // cannot keep the server thread's run loop busy for ever.
    static constexpr int kRestMs = 1;

    // Serves the read stream on the calling thread's run loop; GeneralError when it
    // cannot be opened.
    NetworkInput(std::shared_ptr<Platform::ReadStream> stream, std::shared_ptr<const Network::PeerAddress> address);
    ~NetworkInput() override;

    int GetPortHandle() const override { return GetDeviceHandle(); }
    int GetDeviceHandle() const override { return address->handle; }
    bool IsOpen() const override { return Network::IsPeerConnected(address.get()); }

    // A stream event: bytes to parse, or the end of the peer's stream.
    void Callback(int event);

private:
    std::shared_ptr<Platform::ReadStream> stream;
    std::shared_ptr<const Network::PeerAddress> address;
    Platform::RunLoop::SourceId rest = 0;  // the timer that serves the stream again
};

class NetworkOutput : public MIDI::Output {
public:
    static constexpr std::size_t kSysexBufferSize = 4352;
    static constexpr int kWaitStepMs = 10;
    static constexpr int kMaxWaits = 100;

    // GeneralError when the write stream cannot be opened.
    NetworkOutput(std::shared_ptr<Platform::WriteStream> stream, std::shared_ptr<const Network::PeerAddress> address);
    ~NetworkOutput() override;

    // The three bytes status, data 1, data 2 (each its low 8 bits).
    bool Write(const MIDI::Event& event) override;
    // The whole message in one write; refused when longer than the 4352-byte buffer.
    bool Write(const MIDI::Sysex& sysex) override;
    int GetPortHandle() const override { return GetDeviceHandle(); }
    int GetDeviceHandle() const override { return address->handle; }
    bool IsOpen() const override { return Network::IsPeerConnected(address.get()); }

    // Writes all the bytes, waiting in steps of 10 ms (at most 100 of them in all) while
    // the peer takes none; false when they could not all go.
    bool StreamWrite(const unsigned char* data, int length);

private:
    std::shared_ptr<Platform::WriteStream> stream;
    std::shared_ptr<const Network::PeerAddress> address;
};

// Network ports ----------------------------------------------------------------------

NetworkInput::NetworkInput(std::shared_ptr<Platform::ReadStream> stream,
                           std::shared_ptr<const Network::PeerAddress> address)
    : stream(std::move(stream)), address(std::move(address))
{
    // A reset ends the peer as surely as an orderly end: without it, a phone that went
    // away abruptly would stay listed for ever.
    this->stream->SetClient(Platform::kStreamHasBytesAvailable | Platform::kStreamEndEncountered |
                                Platform::kStreamErrorOccurred,
                            [this](int event) { Callback(event); });
    this->stream->Schedule();
    if (!this->stream->Open()) {
        this->stream->SetClient(0, nullptr);
        this->stream->Unschedule();
        throw GeneralError("bad network device");
    }
}

NetworkInput::~NetworkInput()
{
    if (rest)
        Platform::RunLoop::Current().RemoveSource(rest);
    stream->SetClient(0, nullptr);
    stream->Unschedule();
    stream->Close();
}

void NetworkInput::Callback(int event)
{
    if (event == Platform::kStreamHasBytesAvailable) {
        std::uint8_t buffer[kReadSize];
        const long count = stream->Read(buffer, kReadSize);
        if (count > 0)
            ProcessPacket(buffer, int(count), MIDI::GetTimestamp());
        if (count == kReadSize && !rest) {
            stream->Unschedule();
            rest = Platform::RunLoop::Current().AddTimer(kRestMs, 0, [this] {
                rest = 0;
                stream->Schedule();
            });
        }
        return;
    }
    Network::OnPeerEnded(address.get());
}

NetworkOutput::NetworkOutput(std::shared_ptr<Platform::WriteStream> stream,
                             std::shared_ptr<const Network::PeerAddress> address)
    : stream(std::move(stream)), address(std::move(address))
{
    if (!this->stream->Open())
        throw GeneralError("bad network device");
}

NetworkOutput::~NetworkOutput()
{
    stream->Close();
}

bool NetworkOutput::Write(const MIDI::Event& event)
{
    const unsigned char bytes[3] = {static_cast<unsigned char>(event.status), static_cast<unsigned char>(event.data1),
                                    static_cast<unsigned char>(event.data2)};
    return StreamWrite(bytes, 3);
}

bool NetworkOutput::Write(const MIDI::Sysex& sysex)
{
    if (sysex.bytes.empty() || sysex.bytes.size() > kSysexBufferSize)
        return false;
    return StreamWrite(sysex.bytes.data(), int(sysex.bytes.size()));
}

bool NetworkOutput::StreamWrite(const unsigned char* data, int length)
{
    // A partial write is finished rather than left: the rest of a message sent later
    // would run into the next one and garble both.
    int sent = 0;
    int waits = 0;
    while (sent < length) {
        if (stream->CanAcceptBytes()) {
            const long n = stream->Write(data + sent, length - sent);
            if (n < 0)
                return false;
            sent += int(n);
            if (n > 0)
                continue;
        }
        if (waits == kMaxWaits)
            return false;
        Platform::SleepMs(kWaitStepMs);
        ++waits;
    }
    return true;
}

// Peers ------------------------------------------------------------------------------

namespace {

// One accepted connection. Copied by value inside the list; its ports hold their own
// shares of the streams and the address.
struct IPDevice {
    std::shared_ptr<const Network::PeerAddress> address;
    std::shared_ptr<Platform::ReadStream> readStream;
    std::shared_ptr<Platform::WriteStream> writeStream;
    sockaddr_in peer{};
    bool inUse = false;

    // Takes an accepted socket: reads the peer's address, drops an earlier connection
    // from the same address, and makes the streams. On failure the socket is closed and
    // GeneralError "bad network device" thrown.
    IPDevice(int socket, const std::vector<std::uint8_t>& delivered);

    // "Network: a.b.c.d".
    std::string GetName() const;
    // New port objects; the caller receives one reference. Both mark the peer in use.
    NetworkOutput* CreateOutput();
    NetworkInput* CreateInput();
    // Lets go of the peer's streams and address.
    void Close();
    bool IsSameIPAddress(const sockaddr_in& other) const
    {
        return std::memcmp(&peer.sin_addr, &other.sin_addr, sizeof peer.sin_addr) == 0;
    }
};

std::vector<IPDevice> g_ipDevices;
std::unique_ptr<Platform::TcpListener> g_Listener;
std::unique_ptr<Platform::NetService> g_Service;
MIDI::IDeviceChangeNotify* g_Notify = nullptr;
int g_NextHandle = 0x4E500001;

void NotifyDeviceChange()
{
    if (g_Notify)
        g_Notify->OnDeviceChangeMessage();
    else
        QuorvelApp::Get()->OnDeviceChangeMessage();
}

IPDevice::IPDevice(int socket, const std::vector<std::uint8_t>& delivered)
{
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) {
        close(socket);
        throw GeneralError("bad network device");
    }
    // An earlier connection from the same address is that peer come back: it is replaced.
    for (auto it = g_ipDevices.begin(); it != g_ipDevices.end(); ++it) {
        if (it->IsSameIPAddress(peer)) {
            it->Close();
            g_ipDevices.erase(it);
            break;
        }
    }
    if (!Platform::CreateSocketStreams(socket, &readStream, &writeStream)) {
        close(socket);
        throw GeneralError("bad network device");
    }
    readStream->SetShouldCloseNativeSocket(true);
    writeStream->SetShouldCloseNativeSocket(true);
    address = std::make_shared<const Network::PeerAddress>(Network::PeerAddress{delivered, g_NextHandle++});
}

std::string IPDevice::GetName() const
{
    const auto* ip = reinterpret_cast<const unsigned char*>(&peer.sin_addr);
    char name[32];
    std::snprintf(name, sizeof name, "Network: %d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return name;
}

NetworkOutput* IPDevice::CreateOutput()
{
    inUse = true;
    return new NetworkOutput(writeStream, address);
}

NetworkInput* IPDevice::CreateInput()
{
    inUse = true;
    return new NetworkInput(readStream, address);
}

void IPDevice::Close()
{
    address.reset();
    readStream.reset();
    writeStream.reset();
    inUse = false;
}

// The listener's accept callback: one more peer, or none when anything fails.
void QuorvelServerAcceptCallBack(int socket, const std::vector<std::uint8_t>& address)
{
    try {
        g_ipDevices.push_back(IPDevice(socket, address));
        NotifyDeviceChange();
    } catch (...) {
        // The connection is dropped.
    }
}

} // namespace

namespace Network {

void Open(MIDI::IDeviceChangeNotify* notify)
{
    Close();
    g_Notify = notify;
    g_Listener = Platform::TcpListener::Create(QuorvelServerAcceptCallBack);
    if (!g_Listener)
        return;
    g_Service = std::make_unique<Platform::NetService>("", kServiceType, "", g_Listener->Port());
    g_Service->Register();
}

void Close()
{
    // The records go too: a peer without its streams has nothing left to offer.
    for (IPDevice& peer : g_ipDevices)
        peer.Close();
    g_ipDevices.clear();
    g_Listener.reset();
    if (g_Service)
        g_Service->Cancel();
    g_Service.reset();
}

bool IsPeerConnected(const PeerAddress* address)
{
    for (const IPDevice& peer : g_ipDevices)
        if (peer.address.get() == address)
            return true;
    return false;
}

void OnPeerEnded(const PeerAddress* address)
{
    for (auto it = g_ipDevices.begin(); it != g_ipDevices.end(); ++it) {
        if (it->address.get() == address) {
            it->Close();
            g_ipDevices.erase(it);
            NotifyDeviceChange();
            return;
        }
    }
}

} // namespace Network

std::vector<DeviceInstance> NetworkDeviceClass::CreateInstances() const
{
    std::vector<DeviceInstance> instances;
    for (IPDevice& peer : g_ipDevices) {
        if (peer.inUse)
            continue;
        try {
            const std::string name = peer.GetName();
            const RefPtr<MIDI::Output> output = RefPtr<MIDI::Output>::Adopt(peer.CreateOutput());
            DeviceInstance instance(*this, output.get(), name);
            const RefPtr<MIDI::Input> input = RefPtr<MIDI::Input>::Adopt(peer.CreateInput());
            instance.SetQuorvelInput(input.get());
            instances.push_back(std::move(instance));
        } catch (const GeneralError&) {
            // This peer is skipped; what was made for it is released.
        }
    }
    return instances;
}
