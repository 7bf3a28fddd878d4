// The network transport: the phone app's listener and its service, the peer list, and
// the port objects of each peer.
#include "server/devices/NetworkDeviceOSX.h"

#include "common/MessageBox.h"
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
#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"
#include "server/app/QuorvelApp.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/NetworkDeviceClass.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <unordered_map>
#include <vector>

namespace Network {

// One accepted connection's address as the accept gave it, and the handle its ports
// report: a 32-bit id, never 0, not reused while a port could still hold it.
struct PeerAddress {
    std::vector<std::uint8_t> data;
    int handle = 0;
};

// Whether the peer list still holds the peer with that handle (its ports are open).
bool IsPeerConnected(int handle);
// The peer ended its stream, or is dropped for not reading: it leaves the list and the
// devices are rescanned. Nothing when it has left already.
void OnPeerEnded(int handle);
// One of the peer's port objects is gone; when the last goes while the peer is still
// listed (its device could not be made), the connection is closed.
void OnPortReleased(int handle);

} // namespace Network

class NetworkInput : public MIDI::Input {
public:
    static constexpr long kReadSize = 1024;
    // After a full read the stream rests until the device next polls the input (once a
    // tick), so that a peer sending without pause gets one read a tick and cannot keep
    // the server thread's run loop busy.

    // Serves the read stream on the calling thread's run loop; GeneralError when it
    // cannot be opened.
    NetworkInput(std::shared_ptr<Platform::ReadStream> stream, std::shared_ptr<const Network::PeerAddress> address);
    ~NetworkInput() override;

    // Both serve a resting stream again.
    bool Poll() const override;
    bool PollSysex() const override;
    int GetPortHandle() const override { return GetDeviceHandle(); }
    int GetDeviceHandle() const override { return address->handle; }
    bool IsOpen() const override { return Network::IsPeerConnected(address->handle); }

    // A stream event: bytes to parse, or the end of the peer's stream.
    void Callback(int event);

private:
    void Wake() const;

    std::shared_ptr<Platform::ReadStream> stream;
    std::shared_ptr<const Network::PeerAddress> address;
    mutable bool resting = false;
};

class NetworkOutput : public MIDI::Output {
public:
    static constexpr std::size_t kSysexBufferSize = 4352;
    // What a peer may leave unread before it is dropped: many screens of the phone.
    static constexpr std::size_t kMaxBacklog = 65536;

    // GeneralError when the write stream cannot be opened.
    NetworkOutput(std::shared_ptr<Platform::WriteStream> stream, std::shared_ptr<const Network::PeerAddress> address);
    ~NetworkOutput() override;

    // The three bytes status, data 1, data 2 (each its low 8 bits).
    bool Write(const MIDI::Event& event) override;
    // The whole message in one write; refused when longer than the 4352-byte buffer.
    bool Write(const MIDI::Sysex& sysex) override;
    // Sends what waits in the backlog; the device calls it every tick.
    void Flush() override;
    int GetPortHandle() const override { return GetDeviceHandle(); }
    int GetDeviceHandle() const override { return address->handle; }
    bool IsOpen() const override { return Network::IsPeerConnected(address->handle); }

    // Writes what the peer takes now and keeps the rest, in order, for later; never
    // waits. False, with the peer dropped, when the backlog would overflow or the
    // connection failed; false when the peer is gone.
    bool StreamWrite(const unsigned char* data, int length);

private:
    // Sends from the backlog while the socket takes bytes; false when it failed.
    bool SendBacklog();
    bool Drop();

    std::shared_ptr<Platform::WriteStream> stream;
    std::shared_ptr<const Network::PeerAddress> address;
    std::vector<unsigned char> backlog;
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
    stream->SetClient(0, nullptr);
    stream->Unschedule();
    stream->Close();
    Network::OnPortReleased(address->handle);
}

void NetworkInput::Callback(int event)
{
    if (event == Platform::kStreamHasBytesAvailable) {
        std::uint8_t buffer[kReadSize];
        const long count = stream->Read(buffer, kReadSize);
        if (count > 0)
            ProcessPacket(buffer, int(count), MIDI::GetTimestamp());
        if (count == kReadSize && !resting) {
            stream->Unschedule();
            resting = true;
        }
        return;
    }
    Network::OnPeerEnded(address->handle);
}

void NetworkInput::Wake() const
{
    if (!resting)
        return;
    resting = false;
    stream->Schedule();
}

bool NetworkInput::Poll() const
{
    Wake();
    return MIDI::Input::Poll();
}

bool NetworkInput::PollSysex() const
{
    Wake();
    return MIDI::Input::PollSysex();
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
    Network::OnPortReleased(address->handle);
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
    if (!IsOpen() || !data || length <= 0)
        return false;
    // Earlier bytes go first: a message must never overtake the rest of another.
    if (!SendBacklog())
        return Drop();
    int sent = 0;
    if (backlog.empty() && stream->CanAcceptBytes()) {
        const long n = stream->Write(data, length);
        if (n < 0)
            return Drop();
        sent = int(n);
    }
    if (sent == length)
        return true;
    if (backlog.size() + std::size_t(length - sent) > kMaxBacklog)
        return Drop();
    backlog.insert(backlog.end(), data + sent, data + length);
    return true;
}

void NetworkOutput::Flush()
{
    if (!backlog.empty() && IsOpen() && !SendBacklog())
        Drop();
}

bool NetworkOutput::SendBacklog()
{
    while (!backlog.empty() && stream->CanAcceptBytes()) {
        const long n = stream->Write(backlog.data(), long(backlog.size()));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        backlog.erase(backlog.begin(), backlog.begin() + n);
    }
    return true;
}

bool NetworkOutput::Drop()
{
    if (IsOpen())
        std::fprintf(stderr, "QuorvelServer: a network peer stopped taking data and was dropped\n");
    backlog.clear();
    Network::OnPeerEnded(address->handle);
    return false;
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
    // The address the peer reached the server at: the peer's own when it runs on this
    // machine and came by the machine's network address (as browsing finds it).
    std::uint32_t localIPv4 = 0;
    bool inUse = false;
    // The user accepted the peer's address: it may become a device.
    bool accepted = false;
    // Port objects made for it and not yet gone.
    int ports = 0;

    // Takes an accepted socket from the peer's address: drops an earlier connection from
    // the same address, and makes the streams. On failure the socket is closed and
    // GeneralError "bad network device" thrown.
    IPDevice(int socket, const sockaddr_in& from, const std::vector<std::uint8_t>& delivered);

    // "Network: a.b.c.d".
    std::string GetName() const;
    // The four address bytes as one key.
    std::uint32_t IPv4() const { return peer.sin_addr.s_addr; }
    // New port objects; the caller receives one reference. Both mark the peer in use.
    NetworkOutput* CreateOutput();
    NetworkInput* CreateInput();
    // Lets go of the peer's streams and address.
    void Close();
    bool IsSameIPAddress(const sockaddr_in& other) const
    {
        return std::memcmp(&peer.sin_addr, &other.sin_addr, sizeof peer.sin_addr) == 0;
    }
    int Handle() const { return address ? address->handle : 0; }
};

std::vector<IPDevice> g_ipDevices;
std::unique_ptr<Platform::TcpListener> g_Listener;
std::unique_ptr<Platform::NetService> g_Service;
MIDI::IDeviceChangeNotify* g_Notify = nullptr;
std::uint32_t g_NextHandle = 0x4E500000;
// Addresses the user accepted in this run, and those refused in this run. A refused
// address is not asked about again: it is turned away at once. No answer is kept past the
// run: an address names no phone (the network hands it to another device later, and any
// device on the network can take it).
std::set<std::uint32_t> g_Accepted;
std::set<std::uint32_t> g_Refused;
// The user is asked about one address at a time; the others wait their turn, each once.
// A question whose connections all closed is withdrawn, or never asked. The next one is
// asked once the last one's box has gone (its answer, even a withdrawn one's, has come
// back): a box asked for while another waits would open inside that one's wait, and
// neither could go before the inner one was answered.
struct Question {
    std::uint32_t ip = 0;
    int id = 0;  // 0: no question open
    std::shared_ptr<Platform::AlertWithdrawal> withdrawal;
    bool withdrawn = false;  // its answer, when it comes, counts for nothing
};
Question g_Question;
std::deque<std::uint32_t> g_Waiting;
int g_LastQuestion = 0;
// While peers wait for the user's answer their bytes stay unread, so only a look at each
// connection tells when one has closed: this often, while any waits.
constexpr int kWaitingWatchMs = 250;
Platform::RunLoop::SourceId g_WaitingWatch = 0;
// Refusals remembered at most: far more than a person ever answers, few enough that a
// flood of addresses cannot grow the set without end.
constexpr std::size_t kMaxRefused = 4096;

// Peers listed at most: far below the descriptor limit, so that connections from many
// addresses can never take the descriptors the clients and the devices need.
constexpr std::size_t kMaxPeers = 64;

// How often an address may come back. Each new connection of a known peer replaces its
// device and makes the server rescan its devices, which pauses the tick; a phone that
// reconnects without pause would hold every knob's latency up. The first few comebacks
// are free (a phone on a poor network); after them each must wait twice as long as the
// one before, up to a minute, and a connection that comes sooner is closed at once. An
// address that stayed away for two minutes starts afresh.
struct Comebacks {
    std::int64_t lastMs = 0;
    int streak = 0;
};
constexpr int kFreeComebacks = 4;
constexpr std::int64_t kFirstHoldMs = 1000;
constexpr std::int64_t kMaxHoldMs = 60000;
constexpr std::int64_t kCalmMs = 120000;
constexpr std::size_t kMaxRemembered = 4096;
std::unordered_map<std::uint32_t, Comebacks> g_Comebacks;
// Answers to questions asked before the transport was last opened or closed are stale.
int g_Generation = 0;

void NotifyDeviceChange()
{
    if (g_Notify)
        g_Notify->OnPeerChangeMessage();
    else
        QuorvelApp::Get()->OnPeerChangeMessage();
}

int NextHandle()
{
    // Wide enough that a handle comes back only after four thousand million connections.
    if (++g_NextHandle == 0)
        ++g_NextHandle;
    return static_cast<int>(g_NextHandle);
}

std::vector<IPDevice>::iterator FindPeer(int handle)
{
    return std::find_if(g_ipDevices.begin(), g_ipDevices.end(),
                        [handle](const IPDevice& peer) { return handle != 0 && peer.Handle() == handle; });
}

IPDevice::IPDevice(int socket, const sockaddr_in& from, const std::vector<std::uint8_t>& delivered) : peer(from)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET)
        localIPv4 = local.sin_addr.s_addr;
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
    address = std::make_shared<const Network::PeerAddress>(Network::PeerAddress{delivered, NextHandle()});
    accepted = g_Accepted.count(IPv4()) != 0;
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
    auto* output = new NetworkOutput(writeStream, address);
    inUse = true;
    ++ports;
    return output;
}

NetworkInput* IPDevice::CreateInput()
{
    auto* input = new NetworkInput(readStream, address);
    inUse = true;
    ++ports;
    return input;
}

// A peer that has no ports left although a scan took it: its device could not be made,
// and nothing would ever offer or end it again. The connection is closed.
void DropIfAbandoned(int handle)
{
    const auto peer = FindPeer(handle);
    if (peer != g_ipDevices.end() && peer->inUse && peer->ports == 0) {
        peer->Close();
        g_ipDevices.erase(peer);
    }
}

void IPDevice::Close()
{
    address.reset();
    readStream.reset();
    writeStream.reset();
    inUse = false;
}

// 127.0.0.0/8: a peer on this machine. The address is in network byte order.
bool IsLoopback(std::uint32_t ip)
{
    return (ntohl(ip) >> 24) == 127;
}

// The first listed peer of the address that waits for the user's answer.
std::vector<IPDevice>::iterator FindWaitingPeer(std::uint32_t ip)
{
    return std::find_if(g_ipDevices.begin(), g_ipDevices.end(),
                        [ip](const IPDevice& peer) { return peer.IPv4() == ip && !peer.accepted; });
}

void AskNext();
void WatchWaitingPeers();

// The user's answer about an address, back on the server thread; an answer to a question
// withdrawn meanwhile, or asked before the transport was last opened, is stale.
void OnAnswer(std::uint32_t ip, bool allow, int question, int generation)
{
    if (generation != g_Generation || question != g_Question.id)
        return;
    const bool withdrawn = g_Question.withdrawn;
    g_Question = {};
    if (withdrawn) {
        AskNext();
        return;
    }
    if (allow)
        g_Accepted.insert(ip);
    else if (g_Refused.size() < kMaxRefused)
        g_Refused.insert(ip);
    bool changed = false;
    for (auto it = g_ipDevices.begin(); it != g_ipDevices.end();) {
        if (it->IPv4() != ip) {
            ++it;
            continue;
        }
        changed = true;
        if (allow) {
            it->accepted = true;
            ++it;
        } else {
            // Refused: the connection ends with its streams.
            it->Close();
            it = g_ipDevices.erase(it);
        }
    }
    if (allow && changed)
        NotifyDeviceChange();
    AskNext();
    WatchWaitingPeers();
}

// Asks the user on the main thread whether the peer may control the server; the answer
// comes back to this thread's run loop. The server thread never waits for the user.
void Ask(const IPDevice& peer)
{
    const std::uint32_t ip = peer.IPv4();
    const std::string name = peer.GetName().substr(std::strlen("Network: "));
    const std::string message = "A phone at " + name +
                                " asks to control Quorvel: it could move the parameters of your plug-ins and "
                                "type keystrokes.\n\nDo you want to allow it?";
    // A box that answers itself (no desktop) lets only a phone on this machine in; a user
    // who only presses Return lets none in.
    const bool here = IsLoopback(ip) || ip == peer.localIPv4;
    const unsigned flags = unsigned(kMessageBoxYesNo) | unsigned(kMessageBoxDefaultNo) |
                           (here ? unsigned(kMessageBoxUnattendedYes) : 0u);
    g_Question = {ip, ++g_LastQuestion, std::make_shared<Platform::AlertWithdrawal>()};
    auto ask = [message, ip, flags, question = g_Question.id, withdrawal = g_Question.withdrawal,
                generation = g_Generation, loop = Platform::RunLoop::CurrentHandle()] {
        const bool allow = ShowMessageBox(nullptr, message, "Quorvel", flags, withdrawal) == 1;
        loop->Post([ip, allow, question, generation] { OnAnswer(ip, allow, question, generation); });
    };
    Platform::PostToMainThread(ask);
}

// The next address in line whose peer still waits, asked about once no question is open.
void AskNext()
{
    while (g_Question.id == 0 && !g_Waiting.empty()) {
        const std::uint32_t ip = g_Waiting.front();
        g_Waiting.pop_front();
        const auto peer = FindWaitingPeer(ip);
        if (peer != g_ipDevices.end())
            Ask(*peer);
    }
}

// Puts the peer's address in line for the user's question.
void AskUser(const IPDevice& peer)
{
    const std::uint32_t ip = peer.IPv4();
    const bool asked = g_Question.id != 0 && g_Question.ip == ip && !g_Question.withdrawn;
    if (!asked && std::find(g_Waiting.begin(), g_Waiting.end(), ip) == g_Waiting.end())
        g_Waiting.push_back(ip);
    AskNext();
    WatchWaitingPeers();
}

// Peers waiting for the answer whose connections closed leave the list; an address with
// none left loses its place in line, and its question is withdrawn.
void DropClosedWaitingPeers()
{
    std::set<std::uint32_t> left;
    for (auto it = g_ipDevices.begin(); it != g_ipDevices.end();) {
        if (it->accepted || !it->readStream || !it->readStream->PeerHasEnded()) {
            ++it;
            continue;
        }
        left.insert(it->IPv4());
        it->Close();
        it = g_ipDevices.erase(it);
    }
    for (const std::uint32_t ip : left) {
        if (FindWaitingPeer(ip) != g_ipDevices.end())
            continue;
        std::erase(g_Waiting, ip);
        if (g_Question.id != 0 && g_Question.ip == ip && !g_Question.withdrawn) {
            Platform::WithdrawAlert(g_Question.withdrawal);
            g_Question.withdrawn = true;
        }
    }
}

// Looks at the waiting peers' connections while any waits.
void WatchWaitingPeers()
{
    const bool waiting = std::any_of(g_ipDevices.begin(), g_ipDevices.end(),
                                     [](const IPDevice& peer) { return !peer.accepted; });
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    if (waiting && g_WaitingWatch == 0) {
        g_WaitingWatch = loop.AddTimer(kWaitingWatchMs, kWaitingWatchMs, [] {
            DropClosedWaitingPeers();
            WatchWaitingPeers();
        });
    } else if (!waiting && g_WaitingWatch != 0) {
        loop.RemoveSource(g_WaitingWatch);
        g_WaitingWatch = 0;
    }
}

std::size_t MaxPeers()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxPeers;
    return std::clamp<std::size_t>(limit.rlim_cur / 16, 1, kMaxPeers);
}

// Whether the address may come in now; counts it when it may.
bool MayComeBack(std::uint32_t ip)
{
    const std::int64_t now = Platform::HostTimeMs();
    auto it = g_Comebacks.find(ip);
    if (it == g_Comebacks.end()) {
        if (g_Comebacks.size() >= kMaxRemembered)
            std::erase_if(g_Comebacks, [now](const auto& entry) { return now - entry.second.lastMs >= kCalmMs; });
        // Still full: this many addresses within two minutes is a flood, not phones.
        if (g_Comebacks.size() >= kMaxRemembered)
            return false;
        g_Comebacks.emplace(ip, Comebacks{now, 1});
        return true;
    }
    Comebacks& seen = it->second;
    const std::int64_t since = now - seen.lastMs;
    if (since >= kCalmMs)
        seen.streak = 0;
    if (seen.streak > kFreeComebacks) {
        const int doublings = std::min(seen.streak - kFreeComebacks - 1, 16);
        if (since < std::min(kFirstHoldMs << doublings, kMaxHoldMs))
            return false;
    }
    ++seen.streak;
    seen.lastMs = now;
    return true;
}

// Whether a connection from that address is taken in: not refused in this run, not back
// too soon, and not one address too many.
bool MayEnter(std::uint32_t ip)
{
    if (g_Refused.count(ip) != 0 || !MayComeBack(ip))
        return false;
    const bool listed = std::any_of(g_ipDevices.begin(), g_ipDevices.end(),
                                    [ip](const IPDevice& listedPeer) { return listedPeer.IPv4() == ip; });
    return listed || g_ipDevices.size() < MaxPeers();
}

// The listener's accept callback: one more peer, or none when anything fails.
void QuorvelServerAcceptCallBack(int socket, const std::vector<std::uint8_t>& address)
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&from), &length) != 0 || from.sin_family != AF_INET ||
        !MayEnter(from.sin_addr.s_addr)) {
        close(socket);
        return;
    }
    try {
        IPDevice peer(socket, from, address);
        const bool accepted = peer.accepted;
        g_ipDevices.push_back(std::move(peer));
        if (accepted)
            NotifyDeviceChange();
        else
            AskUser(g_ipDevices.back());
    } catch (...) {
        // The connection is dropped.
    }
}

} // namespace

namespace Network {

void Open(MIDI::IDeviceChangeNotify* notify)
{
    Close();
    g_Accepted.clear();
    g_Refused.clear();
    g_Comebacks.clear();
    g_Notify = notify;
    g_Listener = Platform::TcpListener::Create(QuorvelServerAcceptCallBack);
    if (!g_Listener)
        return;
    const int port = g_Listener->Port();
    g_Service = std::make_unique<Platform::NetService>("", kServiceType, "", port);
    g_Service->SetStatusHandler([port](bool published, const std::string& nameOrWhy) {
        if (published)
            std::fprintf(stderr, "QuorvelServer: phone service published as \"%s\"\n", nameOrWhy.c_str());
        else
            std::fprintf(stderr, "QuorvelServer: the phone service is not published: %s; a phone finds the server "
                         "by its port %d until it is\n", nameOrWhy.c_str(), port);
    });
    g_Service->Register();
    // Without a discovery daemon a person trying the system learns the port here.
    std::fprintf(stderr, "QuorvelServer: phone service \"%s\" on port %d\n", kServiceType, port);
}

void Close()
{
    ++g_Generation;
    if (g_Question.id != 0)
        Platform::WithdrawAlert(g_Question.withdrawal);
    g_Question = {};
    g_Waiting.clear();
    if (g_WaitingWatch != 0)
        Platform::RunLoop::Current().RemoveSource(g_WaitingWatch);
    g_WaitingWatch = 0;
    // The records go too: a peer without its streams has nothing left to offer.
    for (IPDevice& peer : g_ipDevices)
        peer.Close();
    g_ipDevices.clear();
    g_Listener.reset();
    if (g_Service)
        g_Service->Cancel();
    g_Service.reset();
}

bool IsPeerConnected(int handle)
{
    return FindPeer(handle) != g_ipDevices.end();
}

void OnPeerEnded(int handle)
{
    const auto it = FindPeer(handle);
    if (it == g_ipDevices.end())
        return;
    it->Close();
    g_ipDevices.erase(it);
    NotifyDeviceChange();
}

void OnPortReleased(int handle)
{
    const auto it = FindPeer(handle);
    if (it == g_ipDevices.end() || --it->ports > 0)
        return;
    // Later, on this thread: the scan that made the ports may still be walking the list.
    Platform::RunLoop::Current().Post([handle] { DropIfAbandoned(handle); });
}

} // namespace Network

std::vector<DeviceInstance> NetworkDeviceClass::CreateInstances(const std::set<OutputId>&) const
{
    std::vector<DeviceInstance> instances;
    // By handle: a failure releases ports, which may change the list.
    std::vector<int> waiting;
    for (const IPDevice& peer : g_ipDevices)
        if (!peer.inUse && peer.accepted)
            waiting.push_back(peer.Handle());
    for (const int handle : waiting) {
        try {
            const auto peer = FindPeer(handle);
            if (peer == g_ipDevices.end())
                continue;
            const std::string name = peer->GetName();
            const RefPtr<MIDI::Output> output = RefPtr<MIDI::Output>::Adopt(peer->CreateOutput());
            DeviceInstance instance(*this, output.get(), name);
            const RefPtr<MIDI::Input> input = RefPtr<MIDI::Input>::Adopt(FindPeer(handle)->CreateInput());
            instance.SetQuorvelInput(input.get());
            instances.push_back(std::move(instance));
        } catch (const GeneralError&) {
            // This peer is skipped; what was made for it is released, and the connection
            // goes with it.
            DropIfAbandoned(handle);
        }
    }
    return instances;
}
