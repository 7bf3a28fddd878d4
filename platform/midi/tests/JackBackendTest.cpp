// The MIDI service on a private JACK server with the dummy driver.
#include "platform/core/HostTime.h"
#include "platform/core/RunLoop.h"
#include "platform/core/WakeSignal.h"
#include "platform/midi/JackBackend.h"
#include "testing/JackPeer.h"
#include "testing/JackServer.h"
#include "testing/RunLoopUntil.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace Platform;
using Bytes = std::vector<std::uint8_t>;


// What goes out to learn that a connection carries (Active Sensing): kept apart from
// what a test counts.
const Bytes kProbe{0xFE};

// What a read procedure heard, from the session's read thread.
struct Heard {
    std::mutex lock;
    MidiPacketList packets;  // probes apart
    std::size_t probes = 0;
    void Add(const MidiPacketList& list)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const MidiPacket& packet : list) {
            if (packet.data == kProbe)
                ++probes;
            else
                packets.push_back(packet);
        }
    }
    std::size_t Probes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return probes;
    }
    Bytes AllBytes()
    {
        std::lock_guard<std::mutex> hold(lock);
        Bytes bytes;
        for (const auto& p : packets)
            bytes.insert(bytes.end(), p.data.begin(), p.data.end());
        return bytes;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return packets.size();
    }
    Bytes First()
    {
        std::lock_guard<std::mutex> hold(lock);
        return packets.empty() ? Bytes() : packets.front().data;
    }
};

std::vector<Testing::JackPeer::Message> WithoutProbes(std::vector<Testing::JackPeer::Message> messages)
{
    std::erase_if(messages, [](const Testing::JackPeer::Message& m) { return m.bytes == kProbe; });
    return messages;
}

Bytes Concatenated(const std::vector<Testing::JackPeer::Message>& messages)
{
    Bytes bytes;
    for (const auto& m : messages)
        bytes.insert(bytes.end(), m.bytes.begin(), m.bytes.end());
    return bytes;
}

// A connection carries from some cycle after jack_connect returns (a few on PipeWire's
// JACK, later on a loaded machine) and what goes out before is dropped: a message goes
// out again until one has arrived.
bool UntilDelivered(const std::function<void()>& send, const std::function<bool()>& arrived)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        send();
        if (::testing::Test::HasFatalFailure())
            return false;
        if (Testing::RunLoopUntil(arrived, 50))
            return true;
    }
    return false;
}

// A program whose process callback can be made to stand still: in a synchronous graph
// every client after it (one reading its output "Out") waits with it, as under heavy load.
class Staller {
public:
    Staller()
    {
        m_Client = jack_client_open("Clock", JackNoStartServer, nullptr);
        if (!m_Client)
            return;
        m_Port = jack_port_register(m_Client, "Out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(
            m_Client, [](jack_nframes_t frames, void* arg) { return static_cast<Staller*>(arg)->Process(frames); },
            this);
        if (!m_Port || jack_activate(m_Client) != 0) {
            jack_client_close(m_Client);
            m_Client = nullptr;
        }
    }
    ~Staller()
    {
        Release();
        if (m_Client)
            jack_client_close(m_Client);
    }
    Staller(const Staller&) = delete;
    Staller& operator=(const Staller&) = delete;

    bool Valid() const { return m_Client != nullptr; }
    jack_client_t* Client() const { return m_Client; }

    // True once a cycle stands still in the callback.
    bool Hold()
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Hold = true;
        return m_Changed.wait_for(hold, std::chrono::seconds(10), [&] { return m_Holding; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Hold = false;
        m_Changed.notify_all();
    }

private:
    int Process(jack_nframes_t frames)
    {
        jack_midi_clear_buffer(jack_port_get_buffer(m_Port, frames));
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Holding = m_Hold;
        m_Changed.notify_all();
        m_Changed.wait(hold, [&] { return !m_Hold; });
        m_Holding = false;
        return 0;
    }

    jack_client_t* m_Client = nullptr;
    jack_port_t* m_Port = nullptr;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Hold = false;
    bool m_Holding = false;
};

// Ports of the session "QuorvelServer" whose short name begins with prefix.
std::size_t OurPortsNamed(jack_client_t* client, const std::string& prefix)
{
    const char** names = jack_get_ports(client, ("^QuorvelServer:" + prefix).c_str(), nullptr, 0);
    std::size_t n = 0;
    while (names && names[n])
        ++n;
    jack_free(names);
    return n;
}

class JackMidi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running());
        session = JackBackend::CreateSession("QuorvelServer", [this] { ++notifications; });
        ASSERT_NE(session, nullptr);
    }

    // The listed endpoint with this JACK port name ("client:port"), or 0.
    MidiObjectRef Find(bool source, const std::string& client, const std::string& port)
    {
        const int n = source ? session->NumberOfSources() : session->NumberOfDestinations();
        for (int i = 0; i < n; ++i) {
            const MidiObjectRef ref = source ? session->Source(i) : session->Destination(i);
            std::string name, deviceName;
            MidiObjectRef device = 0;
            session->GetString(ref, MidiProperty::Name, name);
            if (session->GetDevice(ref, device) == MidiStatus::Ok)
                session->GetString(device, MidiProperty::Name, deviceName);
            if (name == port && (client.empty() || deviceName == client))
                return ref;
        }
        return 0;
    }

    // A new input port "In" connected to the peer's new output "Out", with a probe through
    // it, so that what the peer writes from here on arrives. The read procedure fills heard.
    std::unique_ptr<MidiInputPort> ConnectPads(Testing::JackPeer& peer, Heard& heard, MidiReadProc readProc)
    {
        MidiObjectRef source = 0;
        EXPECT_TRUE(peer.AddOutput("Out"));
        EXPECT_TRUE(Testing::RunLoopUntil([&] { return (source = Find(true, "Pads", "Out")) != 0; }));
        std::unique_ptr<MidiInputPort> in = session->CreateInputPort("In", std::move(readProc));
        EXPECT_EQ(in->Connect(source), MidiStatus::Ok);
        EXPECT_TRUE(UntilDelivered([&] { peer.Write("Out", kProbe); }, [&] { return heard.Probes() > 0; }));
        return in;
    }

    Testing::JackServer server;
    std::atomic<int> notifications{0};
    std::unique_ptr<MidiSession> session;
};

TEST(JackMidiWithoutServer, TheSessionWaitsQuietlyAndTakesUpTheServerThatComes)
{
    Testing::JackServer server(256, Testing::JackServer::When::Later);
    std::atomic<int> notifications{0};
    auto session = JackBackend::CreateSession("QuorvelServer", [&] { ++notifications; });
    ASSERT_NE(session, nullptr) << "a session waits for a server instead of failing";
    EXPECT_EQ(session->NumberOfSources(), 0);
    // Made while no server runs: published when one comes.
    auto source = session->CreateSource("Quorvel MIDI");
    ASSERT_NE(source, nullptr);
    Testing::RunLoopFor(1500);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec))
        EXPECT_EQ(entry.path().filename().string().find(server.Name()), std::string::npos)
            << "no server was started: " << entry.path();

    ASSERT_TRUE(server.Start());
    Testing::JackPeer peer("Controller");
    ASSERT_TRUE(peer.AddOutput("Out"));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return session->NumberOfSources() == 1; }, 10000));
    EXPECT_GT(notifications.load(), 0);
    auto other = JackBackend::CreateSession("MidiQuorvelClient", nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return other->NumberOfSources() == 2; }))
        << "the virtual source made before the server is published";
}

TEST(JackMidiClientName, ATakenNameIsRefusedNotChanged)
{
    Testing::JackServer server;
    ASSERT_TRUE(server.Running());
    Testing::JackPeer holder("MidiQuorvelClient");
    ASSERT_TRUE(holder.Valid());
    ASSERT_TRUE(holder.AddOutput("Quorvel MIDI out"));
    ASSERT_EQ(holder.Name(), "MidiQuorvelClient");
    EXPECT_EQ(JackBackend::CreateSession("MidiQuorvelClient", nullptr), nullptr)
        << "hosts keep their connections by name: another name would lose them";
}

// On a JACK server that the users of a machine share (JACK2's promiscuous mode), two
// users' MIDI client programs run side by side, each under a name of its user's, with
// ports that hosts tell apart. As root, the other user is this test program run again
// through setpriv, in the JACK server's group.
TEST(JackMidiClientName, OnAServerUsersShareEachUsersSessionGoesByANameOfItsOwn)
{
    constexpr uid_t kOther = 64120;
    if (std::getenv("QUORVEL_JACK_OTHER_USER") != nullptr) {
        auto session = JackBackend::CreateSession("MidiQuorvelClient", nullptr);
        ASSERT_NE(session, nullptr);
        auto source = session->CreateSource("Quorvel MIDI");
        ASSERT_NE(source, nullptr);
        std::printf("ready\n");
        std::fflush(stdout);
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return;
    }
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to act as another user";
    if (Testing::JackServer::Kind() == "pipewire")
        GTEST_SKIP() << "JACK2's promiscuous mode";
    setenv("JACK_PROMISCUOUS_SERVER", "", 1);
    struct Unset {
        ~Unset() { unsetenv("JACK_PROMISCUOUS_SERVER"); }
    } unset;
    Testing::JackServer server;
    ASSERT_TRUE(server.Running());

    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t other = fork();
    if (other == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        setenv("QUORVEL_JACK_OTHER_USER", "1", 1);
        const std::string uid = "--reuid=" + std::to_string(kOther);
        execl("/usr/bin/setpriv", "setpriv", uid.c_str(), "--regid=0", "--clear-groups", "--", self,
              "--gtest_filter=JackMidiClientName.OnAServerUsersShareEachUsersSessionGoesByANameOfItsOwn",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string said;
    pollfd polled{out[0], POLLIN, 0};
    for (char c = 0; said.find("ready\n") == std::string::npos && poll(&polled, 1, 20000) > 0 && read(out[0], &c, 1) == 1;)
        said += c;
    ASSERT_NE(said.find("ready\n"), std::string::npos) << "the other user's session did not come up: " << said;

    auto session = JackBackend::CreateSession("MidiQuorvelClient", nullptr);
    ASSERT_NE(session, nullptr) << "the other user's session must not keep this user's from starting";
    auto source = session->CreateSource("Quorvel MIDI");
    ASSERT_NE(source, nullptr);
    // As a host lists them.
    jack_client_t* host = jack_client_open("Host", JackNoStartServer, nullptr);
    ASSERT_NE(host, nullptr);
    std::vector<std::string> ports;
    const std::vector<std::string> expected = {"MidiQuorvelClient (" + std::to_string(kOther) + "):Quorvel MIDI out",
                                               "MidiQuorvelClient (root):Quorvel MIDI out"};
    EXPECT_TRUE(Testing::RunLoopUntil(
        [&] {
            ports.clear();
            const char** names = jack_get_ports(host, "^MidiQuorvelClient", nullptr, 0);
            for (int i = 0; names && names[i]; ++i)
                ports.emplace_back(names[i]);
            jack_free(names);
            std::sort(ports.begin(), ports.end());
            return ports == expected;
        },
        10000))
        << testing::PrintToString(ports);
    jack_client_close(host);

    close(in[1]);
    int status = -1;
    waitpid(other, &status, 0);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(JackMidi, OtherClientsPortsAreEndpointsOfTheirDevice)
{
    // JACK names a client's ports apart; their pretty names make them one device's "Port 1".
    Testing::JackPeer peer("qj49");
    ASSERT_TRUE(peer.AddOutput("capture_1"));
    ASSERT_TRUE(peer.AddInput("playback_1"));
    ASSERT_TRUE(peer.SetPortProperty("capture_1", JackBackend::kPrettyNameKey, "Port 1"));
    ASSERT_TRUE(peer.SetPortProperty("playback_1", JackBackend::kPrettyNameKey, "Port 1"));
    ASSERT_TRUE(peer.SetClientProperty(JackBackend::kPrettyNameKey, "Trovex QJ 49"));
    ASSERT_TRUE(peer.SetClientProperty(JackBackend::kModelKey, "QJ 49"));
    MidiObjectRef source = 0, destination = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] {
        source = Find(true, "Trovex QJ 49", "Port 1");
        destination = Find(false, "Trovex QJ 49", "Port 1");
        std::string model;
        MidiObjectRef device = 0;
        return source && destination && session->GetDevice(source, device) == MidiStatus::Ok &&
               session->GetString(device, MidiProperty::Model, model) == MidiStatus::Ok && model == "QJ 49";
    }));
    EXPECT_GT(notifications.load(), 0);

    MidiObjectRef device = 0, sameDevice = 0;
    ASSERT_EQ(session->GetDevice(source, device), MidiStatus::Ok);
    ASSERT_EQ(session->GetDevice(destination, sameDevice), MidiStatus::Ok);
    EXPECT_EQ(device, sameDevice);
    std::int32_t id = 0, offline = -1;
    EXPECT_EQ(session->GetInteger(source, MidiProperty::UniqueID, id), MidiStatus::Ok);
    EXPECT_EQ(id, JackBackend::UniqueIDForName("qj49:capture_1"));  // the same in every run
    EXPECT_EQ(session->GetInteger(device, MidiProperty::UniqueID, id), MidiStatus::Ok);
    EXPECT_EQ(id, JackBackend::UniqueIDForName("qj49"));
    EXPECT_EQ(session->GetInteger(device, MidiProperty::Offline, offline), MidiStatus::Ok);
    EXPECT_EQ(offline, 0);

    // A tool marks the device offline: a set-up change, where JACK tells of it.
    if (Testing::JackServer::Kind() == "pipewire")
        return;  // PipeWire 0.3.65's JACK tells other clients nothing of a property change
    const int before = notifications.load();
    ASSERT_TRUE(peer.SetClientProperty(JackBackend::kOfflineKey, "1"));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return notifications.load() > before; }));
    EXPECT_EQ(session->GetInteger(device, MidiProperty::Offline, offline), MidiStatus::Ok);
    EXPECT_EQ(offline, 1);
}

TEST_F(JackMidi, OurOwnPortsAreNotEndpointsAndChangeNothing)
{
    Testing::JackPeer peer("Synth");
    ASSERT_TRUE(peer.AddOutput("Out"));
    ASSERT_TRUE(peer.AddInput("In"));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return Find(true, "Synth", "Out") && Find(false, "Synth", "In"); }));
    // Settled: no notification for a while (a loaded machine delivers late).
    int settled = notifications.load();
    for (int quiet = 0, round = 0; quiet < 3 && round < 50; ++round) {
        Testing::RunLoopFor(100);
        quiet = notifications.load() == settled ? quiet + 1 : 0;
        settled = notifications.load();
    }
    const int sources = session->NumberOfSources(), destinations = session->NumberOfDestinations();
    const int before = notifications.load();

    auto in = session->CreateInputPort("In", [](const MidiPacketList&) {});
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->Connect(Find(true, "Synth", "Out")), MidiStatus::Ok);
    auto out = session->CreateOutputPort("Out");
    EXPECT_EQ(out->Send(Find(false, "Synth", "In"), {MidiPacket{0, {0xF8}}}), MidiStatus::Ok);
    // A port of the peer's after ours: once it is seen, whatever ours caused has come too,
    // since the session learns of the graph's changes in their order.
    ASSERT_TRUE(peer.AddOutput("Marker"));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return Find(true, "Synth", "Marker") != 0; }));
    EXPECT_EQ(session->NumberOfSources(), sources + 1) << "the marker only";
    EXPECT_EQ(session->NumberOfDestinations(), destinations);
    EXPECT_EQ(notifications.load(), before + 1) << "the marker's only";
}

TEST_F(JackMidi, APortThatGoesAndComesBackIsANewEndpointWithTheSameId)
{
    Testing::JackPeer peer("Synth");
    ASSERT_TRUE(peer.AddOutput("Out"));
    MidiObjectRef first = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (first = Find(true, "Synth", "Out")) != 0; }));
    std::int32_t firstId = 0;
    session->GetInteger(first, MidiProperty::UniqueID, firstId);

    peer.RemovePort("Out");
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return !Find(true, "Synth", "Out"); }));
    std::string name;
    EXPECT_EQ(session->GetString(first, MidiProperty::Name, name), MidiStatus::ObjectNotFound);
    MidiObjectRef device = 0;
    EXPECT_EQ(session->GetDevice(first, device), MidiStatus::ObjectNotFound);

    ASSERT_TRUE(peer.AddOutput("Out"));
    MidiObjectRef second = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (second = Find(true, "Synth", "Out")) != 0; }));
    EXPECT_NE(second, first);
    std::int32_t secondId = 0;
    session->GetInteger(second, MidiProperty::UniqueID, secondId);
    EXPECT_EQ(secondId, firstId);
}

TEST_F(JackMidi, AUnitBackBehindABridgeTakesTheFreeNameWhileAnIdenticalOneKeepsItsOwn)
{
    // Two identical units behind a2jmidid; the first is unplugged, and comes back as a new
    // sequencer client.
    Testing::JackPeer bridge("a2j");
    const std::string first = "Trovex QJ [24] (capture): Trovex QJ MIDI 1";
    const std::string second = "Trovex QJ [28] (capture): Trovex QJ MIDI 1";
    const std::string back = "Trovex QJ [32] (capture): Trovex QJ MIDI 1";
    auto deviceOf = [&](const std::string& port) {
        const std::int32_t id = JackBackend::UniqueIDForName(bridge.Name() + ":" + port);
        for (int i = 0; i < session->NumberOfSources(); ++i) {
            std::int32_t sourceId = 0;
            MidiObjectRef device = 0;
            std::string name;
            if (session->GetInteger(session->Source(i), MidiProperty::UniqueID, sourceId) == MidiStatus::Ok &&
                sourceId == id && session->GetDevice(session->Source(i), device) == MidiStatus::Ok &&
                session->GetString(device, MidiProperty::Name, name) == MidiStatus::Ok)
                return name;
        }
        return std::string();
    };
    ASSERT_TRUE(bridge.AddOutput(first));
    ASSERT_TRUE(bridge.AddOutput(second));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return !deviceOf(first).empty() && !deviceOf(second).empty(); }));
    EXPECT_EQ(deviceOf(first), "Trovex QJ");
    EXPECT_EQ(deviceOf(second), "Trovex QJ 2");

    bridge.RemovePort(first);
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return session->NumberOfSources() == 1; }));
    EXPECT_EQ(deviceOf(second), "Trovex QJ 2") << "the server keeps a device by the name it was found with";

    ASSERT_TRUE(bridge.AddOutput(back));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return !deviceOf(back).empty(); }));
    EXPECT_EQ(deviceOf(back), "Trovex QJ") << "its old name, free again";
    EXPECT_EQ(deviceOf(second), "Trovex QJ 2");
}

TEST_F(JackMidi, SendsAreScheduledByTimeAndSysexCompletesOnTheReadThread)
{
    Testing::JackPeer peer("Synth");
    ASSERT_TRUE(peer.AddInput("In"));
    MidiObjectRef destination = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (destination = Find(false, "Synth", "In")) != 0; }));
    auto out = session->CreateOutputPort("Out");
    ASSERT_TRUE(UntilDelivered([&] { out->Send(destination, {MidiPacket{0, kProbe}}); },
                               [&] { return !peer.Received().empty(); }));

    const std::uint64_t now = HostTimeNanos();
    const std::uint64_t later = now + 40 * 1000000ull;
    ASSERT_EQ(out->Send(destination, {MidiPacket{later, {0x90, 0x3C, 0x40}}, MidiPacket{0, {0xF8}}}), MidiStatus::Ok);
    std::vector<Testing::JackPeer::Message> received;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (received = WithoutProbes(peer.Received())).size() >= 2; }, 5000));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, Bytes({0x90, 0x3C, 0x40}));
    // Its frame is within a cycle or two of the time asked for (5.3 ms cycles).
    EXPECT_NEAR(double(received[0].frameNanos), double(later), 12e6);
    EXPECT_EQ(received[1].bytes, Bytes({0xF8}));  // queued behind it, in order

    Bytes message(4352, 0x21);
    message.front() = 0xF0;
    message.back() = 0xF7;
    std::atomic<bool> completed{false};
    std::atomic<bool> completedHere{false};
    const auto testThread = std::this_thread::get_id();
    ASSERT_EQ(out->SendSysex(destination, message.data(), message.size(),
                             [&] {
                                 completedHere = std::this_thread::get_id() == testThread;
                                 completed = true;
                             }),
              MidiStatus::Ok);
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return completed.load(); }));
    EXPECT_FALSE(completedHere.load());
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (received = WithoutProbes(peer.Received())).size() >= 3; }, 5000));
    received.erase(received.begin(), received.begin() + 2);
    EXPECT_EQ(Concatenated(received), message);
}

// A unit is told things once, on a route made for it that moment (a unit's online
// message, a keyboard's list of clients): what goes out on a new route before its link
// carries must wait, not be dropped.
TEST_F(JackMidi, ANewRoutesFirstMessagesArriveThoughSentOnceRightAway)
{
    constexpr int kRoutes = 16;
    Testing::JackPeer peer("Units");
    std::vector<MidiObjectRef> destinations(kRoutes);
    for (int i = 0; i < kRoutes; ++i) {
        const std::string name = "In" + std::to_string(i);
        ASSERT_TRUE(peer.AddInput(name));
        ASSERT_TRUE(Testing::RunLoopUntil([&] { return (destinations[i] = Find(false, "Units", name)) != 0; }));
    }
    auto out = session->CreateOutputPort("Out");
    for (int i = 0; i < kRoutes; ++i)
        ASSERT_EQ(out->Send(destinations[i], {MidiPacket{0, {0xB0, 0x10, std::uint8_t(i)}}, MidiPacket{0, {0xF8}}}),
                  MidiStatus::Ok);
    const auto received = peer.Received(2 * kRoutes, 10000);
    for (int i = 0; i < kRoutes; ++i) {
        std::vector<Bytes> onRoute;
        for (const auto& m : received)
            if (m.port == "In" + std::to_string(i))
                onRoute.push_back(m.bytes);
        EXPECT_EQ(onRoute, (std::vector<Bytes>{{0xB0, 0x10, std::uint8_t(i)}, {0xF8}})) << "route " << i;
    }
}

// Most programs register their ports and start afterwards. JACK lists the ports from
// their registration and refuses connections to them until the start: what is sent to
// such a port in that time, and the connections asked for then, reach the program once
// it started.
TEST_F(JackMidi, APortListedBeforeItsProgramStartedIsReachedOnceItHas)
{
    Testing::JackPeer peer("Units", Testing::JackPeer::Starting::Later);
    ASSERT_TRUE(peer.AddInput("In"));
    ASSERT_TRUE(peer.AddOutput("Out"));
    // The program names its port before it starts: a change every session looks at.
    ASSERT_TRUE(peer.SetPortProperty("In", JackBackend::kPrettyNameKey, "In"));
    MidiObjectRef destination = 0, source = 0;
    const bool listed = Testing::RunLoopUntil(
        [&] { return (destination = Find(false, "Units", "In")) && (source = Find(true, "Units", "Out")); },
        Testing::JackServer::Kind() == "pipewire" ? 2000 : 30000);
    if (!listed && Testing::JackServer::Kind() == "pipewire")
        GTEST_SKIP() << "PipeWire's JACK shows a program's ports once it started";
    ASSERT_TRUE(listed);

    auto out = session->CreateOutputPort("Out");
    ASSERT_EQ(out->Send(destination, {MidiPacket{0, {0xB0, 0x10, 0x01}}}), MidiStatus::Ok);
    Heard heard;
    auto in = session->CreateInputPort("In", [&](const MidiPacketList& packets) { heard.Add(packets); });
    ASSERT_EQ(in->Connect(source), MidiStatus::Ok);
    ASSERT_TRUE(peer.Start());

    std::vector<Testing::JackPeer::Message> received;
    auto arrived = [&](std::size_t count) {
        return Testing::RunLoopUntil([&] { return (received = WithoutProbes(peer.Received())).size() >= count; });
    };
    ASSERT_TRUE(arrived(1)) << "what was sent once before the start";
    EXPECT_EQ(received[0].bytes, Bytes({0xB0, 0x10, 0x01}));
    ASSERT_EQ(out->Send(destination, {MidiPacket{0, {0xB0, 0x10, 0x02}}}), MidiStatus::Ok);
    ASSERT_TRUE(arrived(2)) << "the route carries on";
    EXPECT_EQ(received[1].bytes, Bytes({0xB0, 0x10, 0x02}));
    EXPECT_TRUE(UntilDelivered([&] { peer.Write("Out", kProbe); }, [&] { return heard.Probes() > 0; }))
        << "the input hears the program";
}

// An output that nobody reads still drains what is queued on it and tells each System
// Exclusive message's completion, also a message queued after idle cycles in which the
// process thread found every queue empty and stopped looking at them.
TEST_F(JackMidi, SysexToAProgramThatNeverStartsCompletesAlsoAfterIdleCycles)
{
    Testing::JackPeer peer("Silent", Testing::JackPeer::Starting::Later);
    ASSERT_TRUE(peer.AddInput("In"));
    MidiObjectRef destination = 0;
    const bool listed = Testing::RunLoopUntil([&] { return (destination = Find(false, "Silent", "In")) != 0; },
                                              Testing::JackServer::Kind() == "pipewire" ? 2000 : 30000);
    if (!listed && Testing::JackServer::Kind() == "pipewire")
        GTEST_SKIP() << "PipeWire's JACK shows a program's ports once it started";
    ASSERT_TRUE(listed);
    auto out = session->CreateOutputPort("Out");
    // Cycles are counted by JACK's clock, read through a client of the test's own. It is
    // activated: PipeWire's JACK holds the frame time of a client outside its graph still.
    const std::unique_ptr<jack_client_t, int (*)(jack_client_t*)> clock(
        jack_client_open("clock", JackNoStartServer, nullptr), &jack_client_close);
    ASSERT_NE(clock, nullptr);
    ASSERT_EQ(jack_activate(clock.get()), 0);
    const auto idleCycles = [&] {
        const jack_nframes_t from = jack_frame_time(clock.get());
        return Testing::RunLoopUntil(
            [&] { return jack_frame_time(clock.get()) - from > 4 * jack_get_buffer_size(clock.get()); });
    };
    const Bytes message{0xF0, 0x7D, 0x01, 0xF7};
    // Told also when the session closes, after this body returned.
    const auto completed = std::make_shared<std::atomic<int>>(0);
    for (int round = 1; round <= 3; ++round) {
        EXPECT_TRUE(idleCycles());
        ASSERT_EQ(out->SendSysex(destination, message.data(), message.size(), [completed] { ++*completed; }),
                  MidiStatus::Ok);
        ASSERT_TRUE(Testing::RunLoopUntil([&] { return completed->load() == round; }, 10000)) << "round " << round;
    }
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(JackMidi, ReadProceduresGetWhatASourceSendsWithItsTime)
{
    Testing::JackPeer peer("Synth");
    ASSERT_TRUE(peer.AddOutput("Out"));
    MidiObjectRef source = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (source = Find(true, "Synth", "Out")) != 0; }));
    Heard heard;
    std::atomic<bool> onOtherThread{true};
    const auto testThread = std::this_thread::get_id();
    auto in = session->CreateInputPort("In", [&](const MidiPacketList& packets) {
        if (std::this_thread::get_id() == testThread)
            onOtherThread = false;
        heard.Add(packets);
    });
    ASSERT_EQ(in->Connect(source), MidiStatus::Ok);
    ASSERT_TRUE(UntilDelivered([&] { peer.Write("Out", kProbe); }, [&] { return heard.Probes() > 0; }));

    const std::uint64_t before = HostTimeNanos();
    ASSERT_TRUE(peer.Write("Out", {0x90, 0x3C, 0x40}));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return heard.Count() == 1; }));
    const std::uint64_t after = HostTimeNanos();
    {
        std::lock_guard<std::mutex> hold(heard.lock);
        EXPECT_EQ(heard.packets[0].data, Bytes({0x90, 0x3C, 0x40}));
        // The time of the event's frame, on the host clock. JACK's frame clock runs behind
        // when cycles run late (a loaded machine), so the check is loose before the write.
        EXPECT_GE(heard.packets[0].time + 250000000, before);
        EXPECT_LE(heard.packets[0].time, after + 10000000);
    }
    EXPECT_TRUE(onOtherThread.load());

    in.reset();  // no read procedure after disposal
    ASSERT_TRUE(peer.Write("Out", {0x80, 0x3C, 0x00}));
    Testing::RunLoopFor(50);
    EXPECT_EQ(heard.Count(), 1u);
}

// A tick's thread that asked for it is woken by the process's work signal as input
// arrives and may deliver it itself; the read thread delivers what it did not. Either
// way every message comes once, in order.
TEST_F(JackMidi, InputRaisesTheWorkSignalAndTheTicksThreadDeliversItInTurnWithTheReadThread)
{
    Testing::JackPeer peer("Pads");
    Heard heard;
    auto in = ConnectPads(peer, heard, [&](const MidiPacketList& packets) { heard.Add(packets); });
    ASSERT_FALSE(HasFailure());

    session->RaiseWorkOnInput();
    WakeSignal& work = WakeSignal::Work();
    work.Clear();
    Bytes sent;
    for (std::uint8_t note = 0; note < 30; ++note) {
        const Bytes message{0x90, note, 0x40};
        ASSERT_TRUE(peer.Write("Out", message));
        sent.insert(sent.end(), message.begin(), message.end());
    }
    int raised = 0;
    const std::uint64_t deadline = HostTimeNanos() + 5000000000ull;
    while (heard.Count() < 30 && HostTimeNanos() < deadline) {
        pollfd readable{work.Fd(), POLLIN, 0};
        if (poll(&readable, 1, 100) == 1 && work.Clear()) {
            ++raised;
            session->DeliverArrivedInput();
        }
    }
    EXPECT_GE(raised, 1);
    EXPECT_EQ(heard.AllBytes(), sent);
    Testing::RunLoopFor(50);
    EXPECT_EQ(heard.Count(), 30u) << "nothing delivered twice";
}

// While the tick's thread sleeps in its wait, input wakes it alone: the read thread is
// not woken for it, and the tick's thread delivers every message, once, in order.
// Under load PipeWire's JACK now and then drops a message for one client (a plain client
// on the same output misses about as many): one that reached nothing of ours within 2 s
// is sent again.
TEST_F(JackMidi, InputThatComesWhileTheTicksThreadWaitsIsLeftToIt)
{
    Testing::JackPeer peer("Pads");
    Heard heard;
    const auto tickThread = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    auto in = ConnectPads(peer, heard, [&](const MidiPacketList& packets) {
        for (const MidiPacket& packet : packets)
            if (packet.data != kProbe && std::this_thread::get_id() != tickThread)
                ++elsewhere;
        heard.Add(packets);
    });
    ASSERT_FALSE(HasFailure());
    Testing::RunLoopFor(100);  // a probe sent twice comes now, not in the loop below

    session->RaiseWorkOnInput();
    WakeSignal& work = WakeSignal::Work();
    work.Clear();
    Bytes sent;
    for (std::uint8_t note = 0; note < 20; ++note) {
        const Bytes message{0x90, note, 0x40};
        work.WaitBegins();
        pollfd readable{work.Fd(), POLLIN, 0};
        bool woken = false;
        for (int attempt = 0; attempt < 5 && !woken; ++attempt) {
            ASSERT_TRUE(peer.Write("Out", message));
            woken = poll(&readable, 1, 2000) == 1;
            if (!woken) {
                session->DeliverArrivedInput();
                woken = heard.Count() > note;
                if (woken)  // it came just now: it must have raised the signal too
                    ASSERT_EQ(poll(&readable, 1, 0), 1) << "input that came did not wake the waiting thread";
            }
        }
        ASSERT_TRUE(woken) << "the input woke the waiting thread";
        sent.insert(sent.end(), message.begin(), message.end());
        work.WaitEnds();
        work.Clear();
        session->DeliverArrivedInput();
        EXPECT_EQ(heard.Count(), std::size_t(note) + 1) << "delivered by the woken thread";
    }
    Testing::RunLoopFor(50);
    EXPECT_EQ(heard.AllBytes(), sent) << "each once, in order";
    EXPECT_EQ(elsewhere.load(), 0) << "the read thread was not woken for input";
}

// Awake with its input step still ahead (resting before an early tick, or early in a
// tick), the tick's thread takes the input in that step: the input raises no signal,
// which would only wake it once more afterwards. Past that step it raises the signal.
TEST_F(JackMidi, InputThatComesBeforeTheTicksInputStepRaisesNoSignal)
{
    Testing::JackPeer peer("Pads");
    Heard heard;
    auto in = ConnectPads(peer, heard, [&](const MidiPacketList& packets) { heard.Add(packets); });
    ASSERT_FALSE(HasFailure());
    Testing::RunLoopFor(100);  // a probe sent twice comes now, not in the loop below

    session->RaiseWorkOnInput();
    WakeSignal& work = WakeSignal::Work();
    for (std::uint8_t note = 0; note < 20; ++note) {
        const bool ahead = note % 2 == 0;
        const std::size_t before = heard.Count();
        work.Clear();
        work.InputStepAhead();
        if (!ahead)
            work.InputStepBegins();
        // Not asleep in its wait, the thread may be busy for long: the read thread delivers.
        // Sent again when not heard within 2 s: PipeWire's JACK now and then loses a peer's
        // message (a late one heard twice would confuse the next round's count).
        bool arrived = false;
        for (int attempt = 0; attempt < 5 && !arrived; ++attempt) {
            ASSERT_TRUE(peer.Write("Out", {0x90, note, 0x40}));
            arrived = Testing::RunLoopUntil([&] { return heard.Count() > before; }, 2000);
        }
        ASSERT_TRUE(arrived);
        work.InputStepBegins();
        EXPECT_EQ(work.Clear(), !ahead) << (ahead ? "before the input step" : "past the input step");
    }
}

TEST_F(JackMidi, VirtualEndpointsAreSeenByOtherSessionsWithTheirIdAndNoDevice)
{
    Heard toVirtual;
    auto source = session->CreateSource("Quorvel HUI");
    auto destination = session->CreateDestination("Quorvel HUI", [&](const MidiPacketList& p) { toVirtual.Add(p); });
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    ASSERT_EQ(session->SetInteger(source->Endpoint(), MidiProperty::UniqueID, 345698723 + 42), MidiStatus::Ok);
    EXPECT_EQ(session->NumberOfSources(), 0);  // its own endpoints are not in its lists

    std::atomic<int> otherNotifications{0};
    auto other = JackBackend::CreateSession("MidiQuorvelClient", [&] { ++otherNotifications; });
    ASSERT_NE(other, nullptr);
    MidiObjectRef seenSource = 0, seenDestination = 0;
    std::int32_t id = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] {
        seenSource = other->NumberOfSources() == 1 ? other->Source(0) : 0;
        seenDestination = other->NumberOfDestinations() == 1 ? other->Destination(0) : 0;
        return seenSource && seenDestination &&
               other->GetInteger(seenSource, MidiProperty::UniqueID, id) == MidiStatus::Ok && id == 345698723 + 42;
    })) << "the other session sees only the virtual endpoints, never our private ports";
    std::string name;
    EXPECT_EQ(other->GetString(seenSource, MidiProperty::Name, name), MidiStatus::Ok);
    EXPECT_EQ(name, "Quorvel HUI");
    MidiObjectRef device = 0;
    EXPECT_EQ(other->GetDevice(seenSource, device), MidiStatus::ObjectNotFound);
    std::int32_t destinationId = 0;
    EXPECT_EQ(other->GetInteger(seenDestination, MidiProperty::UniqueID, destinationId), MidiStatus::Ok);

    // Both ways through the virtual endpoints.
    Heard fromVirtual;
    auto in = other->CreateInputPort("In", [&](const MidiPacketList& p) { fromVirtual.Add(p); });
    ASSERT_EQ(in->Connect(seenSource), MidiStatus::Ok);
    ASSERT_TRUE(UntilDelivered([&] { ASSERT_EQ(source->Received({MidiPacket{0, {0xB0, 0x07, 0x64}}}), MidiStatus::Ok); },
                               [&] { return fromVirtual.Count() > 0; }));
    auto out = other->CreateOutputPort("Out");
    ASSERT_TRUE(UntilDelivered([&] { ASSERT_EQ(out->Send(seenDestination, {MidiPacket{0, {0xC0, 0x05}}}), MidiStatus::Ok); },
                               [&] { return toVirtual.Count() > 0; }));
    EXPECT_EQ(fromVirtual.First(), Bytes({0xB0, 0x07, 0x64}));
    EXPECT_EQ(toVirtual.First(), Bytes({0xC0, 0x05}));

    // Removing a virtual endpoint is a set-up change for the other session.
    const int before = otherNotifications.load();
    source.reset();
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return other->NumberOfSources() == 0; }));
    EXPECT_GT(otherNotifications.load(), before);
}

TEST_F(JackMidi, WhenTheServerGoesTheListsEmptyAndMessagesInFlightAreGivenUp)
{
    Testing::JackPeer peer("Synth");
    ASSERT_TRUE(peer.AddInput("In"));
    MidiObjectRef destination = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (destination = Find(false, "Synth", "In")) != 0; }));
    auto out = session->CreateOutputPort("Out");
    // A message due in a minute holds the queue, so the sysex behind it stays in flight.
    ASSERT_EQ(out->Send(destination, {MidiPacket{HostTimeNanos() + 60000000000ull, {0xF8}}}), MidiStatus::Ok);
    std::atomic<int> completions{0};
    const std::uint8_t message[] = {0xF0, 0x01, 0xF7};
    ASSERT_EQ(out->SendSysex(destination, message, sizeof message, [&] { ++completions; }), MidiStatus::Ok);
    Testing::RunLoopFor(50);
    EXPECT_EQ(completions.load(), 0);

    const int before = notifications.load();
    server.Stop();
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return notifications.load() > before && completions.load() == 1; }));
    EXPECT_EQ(session->NumberOfDestinations(), 0);
    EXPECT_EQ(session->NumberOfSources(), 0);
    MidiObjectRef device = 0;
    EXPECT_EQ(session->GetDevice(destination, device), MidiStatus::ObjectNotFound);
    EXPECT_NE(out->Send(destination, {MidiPacket{0, {0xF8}}}), MidiStatus::Ok);
}

TEST_F(JackMidi, AServerThatStopsAndComesBackBringsBackItsPortsAndOurVirtualEndpoints)
{
    auto source = session->CreateSource("Quorvel HUI");
    ASSERT_NE(source, nullptr);
    {
        Testing::JackPeer peer("Synth");
        ASSERT_TRUE(peer.AddInput("In"));
        ASSERT_TRUE(Testing::RunLoopUntil([&] { return Find(false, "Synth", "In") != 0; }));
        server.Kill();
        ASSERT_TRUE(Testing::RunLoopUntil([&] { return session->NumberOfDestinations() == 0; }));
    }
    auto late = session->CreateSource("Quorvel Logic Mixer");  // made while the server is away
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(server.Start());
    Testing::JackPeer peer("Synth");
    ASSERT_TRUE(peer.AddInput("In"));
    MidiObjectRef destination = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (destination = Find(false, "Synth", "In")) != 0; }, 10000));
    auto out = session->CreateOutputPort("Out");
    EXPECT_TRUE(UntilDelivered([&] { ASSERT_EQ(out->Send(destination, {MidiPacket{0, {0x90, 0x3C, 0x40}}}), MidiStatus::Ok); },
                               [&] { return !peer.Received().empty(); }));

    auto other = JackBackend::CreateSession("MidiQuorvelClient", nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return other->NumberOfSources() == 2; }))
        << "both virtual sources are published on the new server";
}

TEST_F(JackMidi, AVirtualEndpointThatJackHadNoRoomForGetsItsPortOnceThereIsRoom)
{
    // PipeWire has room for every port; its JACK library (0.3.65) once crashed on a
    // thread of its own after the thousands of ports below had gone with their client.
    if (Testing::JackServer::Kind() == "pipewire")
        GTEST_SKIP() << "this JACK server makes ports without a limit";
    // Another program takes every port the server has room for.
    jack_client_t* hog = jack_client_open("hog", JackNoStartServer, nullptr);
    ASSERT_NE(hog, nullptr);
    constexpr std::size_t kMost = 3000;
    std::vector<jack_port_t*> taken;
    while (taken.size() < kMost) {
        const std::string name = "p" + std::to_string(taken.size());
        jack_port_t* port = jack_port_register(hog, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!port)
            break;
        taken.push_back(port);
    }
    if (taken.size() == kMost) {
        jack_client_close(hog);
        GTEST_SKIP() << "this JACK server makes ports without a limit";
    }

    auto destination = session->CreateDestination("Quorvel HUI", [](const MidiPacketList&) {});
    ASSERT_NE(destination, nullptr) << "the endpoint keeps its place without its port";
    EXPECT_EQ(jack_port_by_name(hog, "QuorvelServer:Quorvel HUI in"), nullptr);
    for (int i = 0; i < 4; ++i) {
        jack_port_unregister(hog, taken.back());
        taken.pop_back();
    }
    EXPECT_TRUE(Testing::RunLoopUntil(
        [&] { return jack_port_by_name(hog, "QuorvelServer:Quorvel HUI in") != nullptr; }, 10000));
    EXPECT_EQ(session->CreateDestination("Quorvel HUI", [](const MidiPacketList&) {}), nullptr)
        << "a name the session holds already is refused";
    jack_client_close(hog);
}

TEST_F(JackMidi, AVirtualSourceSendsALongSystemExclusiveMessageAsOneEvent)
{
    auto source = session->CreateSource("Quorvel Logic Mixer");
    ASSERT_NE(source, nullptr);
    Testing::JackPeer host("Host");
    ASSERT_TRUE(host.AddInput("In"));
    const std::string ours = "QuorvelServer:Quorvel Logic Mixer out";
    jack_status_t status{};
    jack_client_t* patch = jack_client_open("patch", JackNoStartServer, &status);
    ASSERT_NE(patch, nullptr);
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return jack_connect(patch, ours.c_str(), "Host:In") == 0; }, 5000));
    jack_client_close(patch);
    Bytes message(4352, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    ASSERT_TRUE(UntilDelivered([&] { ASSERT_EQ(source->Received({MidiPacket{0, message}}), MidiStatus::Ok); },
                               [&] { return !host.Received().empty(); }));
    EXPECT_EQ(host.Received()[0].bytes, message) << "one JACK event from F0 to F7";
}

TEST_F(JackMidi, PortsOutliveTheirSessionHarmlessly)
{
    Testing::JackPeer peer("Synth");
    ASSERT_TRUE(peer.AddInput("In"));
    MidiObjectRef destination = 0;
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return (destination = Find(false, "Synth", "In")) != 0; }));
    auto out = session->CreateOutputPort("Out");
    ASSERT_EQ(out->Send(destination, {MidiPacket{0, {0xF8}}}), MidiStatus::Ok);
    // The peer lets go of the route first: with both clients in one process, PipeWire's
    // JACK library has crashed in the peer's cycle, reading the connected port's buffer,
    // while our client closed. The programs on the other end of a route live in their own
    // processes.
    peer.RemovePort("In");
    session.reset();
    EXPECT_EQ(out->Send(destination, {MidiPacket{0, {0xF8}}}), MidiStatus::Failed);
    bool completed = false;
    const std::uint8_t message[] = {0xF0, 0x01, 0xF7};
    EXPECT_NE(out->SendSysex(destination, message, sizeof message, [&] { completed = true; }), MidiStatus::Ok);
    EXPECT_FALSE(completed);
}

// Our client behind a program whose process callback can stand still (so it runs after
// that program's in every cycle), with a route to the unit's input "B" that has carried.
class JackMidiStandingStill : public JackMidi {
protected:
    void SetUp() override
    {
        JackMidi::SetUp();
        if (HasFatalFailure())
            return;
        if (Testing::JackServer::Kind() == "pipewire")
            GTEST_SKIP() << "PipeWire's graph does not wait for a slow program";
        ASSERT_TRUE(staller.Valid());
        ASSERT_TRUE(units.AddInput("B"));
        MidiObjectRef clock = 0;
        ASSERT_TRUE(Testing::RunLoopUntil(
            [&] { return (clock = Find(true, "Clock", "Out")) && (b = Find(false, "Units", "B")); }));
        in = session->CreateInputPort("In", [](const MidiPacketList&) {});
        ASSERT_EQ(in->Connect(clock), MidiStatus::Ok);
        toB = session->CreateOutputPort("ToB");
        ASSERT_TRUE(UntilDelivered([&] { ASSERT_EQ(toB->Send(b, {MidiPacket{0, kProbe}}), MidiStatus::Ok); },
                                   [&] { return !units.Received().empty(); }));
    }

    bool Arrived(const Bytes& message)
    {
        const auto got = WithoutProbes(units.Received());
        return std::any_of(got.begin(), got.end(), [&](const auto& m) { return m.port == "B" && m.bytes == message; });
    }

    Staller staller;
    Testing::JackPeer units{"Units"};
    MidiObjectRef b = 0;
    std::unique_ptr<MidiInputPort> in;
    std::unique_ptr<MidiOutputPort> toB;
};

// The graph stands still (a synchronous one under heavy load) while a new route is made
// and past the longest its messages wait for the connection. The cycle that ends the
// standstill still runs on the graph from before the connection: the route's first
// message must wait for a cycle that carries it, not go out into nothing.
TEST_F(JackMidiStandingStill, ARouteMadeMeanwhileCarriesItsFirstMessage)
{
    ASSERT_TRUE(staller.Hold());
    auto later = session->CreateOutputPort("Later");
    const Bytes message{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    ASSERT_EQ(later->Send(b, {MidiPacket{0, message}}), MidiStatus::Ok);
    const jack_time_t stalledUntil = jack_get_time() + 800000;
    while (jack_get_time() < stalledUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    staller.Release();

    EXPECT_TRUE(Testing::RunLoopUntil([&] { return Arrived(message); }, 5000))
        << "the message sent before the standstill ended arrives";
}

// A route's port removed while the graph stands still stays JACK's until the graph that
// runs no longer links it: JACK gives a freed port's number to the next port made, and a
// program still running the old graph follows the number there (into endless recursion
// when the new port is an input). Once the graph runs without it, the port goes.
TEST_F(JackMidiStandingStill, APortRemovedMeanwhileGoesOnceTheGraphRunsWithoutIt)
{
    ASSERT_TRUE(staller.Hold());
    toB.reset();
    EXPECT_EQ(OurPortsNamed(staller.Client(), "ToB"), 1u) << "kept while the running graph links it";
    // The lowest free port number is the removed port's, were it free.
    auto again = session->CreateInputPort("Again", [](const MidiPacketList&) {});
    ASSERT_NE(again, nullptr);
    staller.Release();

    // Unregistered while the graph stood still, the port left JACK running nothing of
    // the session for seconds.
    const auto released = std::chrono::steady_clock::now();
    auto later = session->CreateOutputPort("Later");
    const Bytes message{0xB0, 0x10, 0x7F};
    EXPECT_TRUE(UntilDelivered([&] { ASSERT_EQ(later->Send(b, {MidiPacket{0, message}}), MidiStatus::Ok); },
                               [&] { return Arrived(message); }));
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(2500))
        << "a new route carries soon after the graph runs again";
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return OurPortsNamed(staller.Client(), "ToB") == 0; }, 10000))
        << "the removed port goes once the graph runs without it";
}

// Another program keeps changing the graph (as a patchbay or a DAW making its routes
// does) while the session's ports come and go. JACK2 recomputes latencies after every
// change, walking each client's own ports on that client's notification thread; a port
// taken out of that list by another thread in the middle of the walk ended the process.
class Patchbay {
public:
    // A program of its own, forked before the test's own JACK clients and threads exist.
    explicit Patchbay(const std::string& name) : m_Name(name)
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            return;
        m_Pid = fork();
        if (m_Pid != 0) {
            close(ends[1]);
            m_Control = ends[0];
            return;
        }
        close(ends[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        jack_client_t* client =
            jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
        if (!client)
            _exit(1);
        jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (jack_activate(client) != 0)
            _exit(1);
        pollfd told{ends[1], POLLIN, 0};
        const std::string out = name + ":out", in = name + ":in";
        while (poll(&told, 1, 0) == 0) {
            jack_connect(client, out.c_str(), in.c_str());
            jack_disconnect(client, out.c_str(), in.c_str());
            // Hundreds of changes a second: without a pause the stream of notifications
            // could outrun what JACK2's server writes to its clients (see below).
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Quiet from here: says so, and closes once the test lets go of the other end.
        char byte = 0;
        if (read(ends[1], &byte, 1) == 1 && send(ends[1], &byte, 1, MSG_NOSIGNAL) == 1)
            while (read(ends[1], &byte, 1) > 0) {
            }
        // A killed client costs the server seconds at its own end.
        jack_client_close(client);
        _exit(0);
    }
    ~Patchbay()
    {
        if (m_Pid <= 0)
            return;
        close(m_Control);
        int status = -1;
        if (!Testing::WaitUntil([&] { return waitpid(m_Pid, &status, WNOHANG) == m_Pid; }, std::chrono::seconds(10))) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, &status, 0);
        }
        EXPECT_EQ(status, 0) << "the patchbay ended by itself";
    }
    Patchbay(const Patchbay&) = delete;
    Patchbay& operator=(const Patchbay&) = delete;

    // Whether it is changing the graph by now, as a client of the test sees it.
    bool Changing(jack_client_t* client) const
    {
        return m_Pid > 0 &&
               Testing::RunLoopUntil([&] { return jack_port_by_name(client, (m_Name + ":in").c_str()) != nullptr; });
    }

    // Stops changing the graph, and returns once it has.
    bool FallQuiet()
    {
        if (m_Pid <= 0 || m_Quiet)
            return m_Quiet;
        char byte = 'q';
        pollfd answer{m_Control, POLLIN, 0};
        m_Quiet = send(m_Control, &byte, 1, MSG_NOSIGNAL) == 1 && poll(&answer, 1, 10000) == 1 &&
                  read(m_Control, &byte, 1) == 1;
        return m_Quiet;
    }

private:
    std::string m_Name;
    pid_t m_Pid = -1;
    int m_Control = -1;  // a byte asks it to fall quiet; closed, it ends
    bool m_Quiet = false;
};

// JACK2's server writes every client's notifications from one thread, and a closing
// client stops reading its own before the server has let it go. Thousands of changes a
// second filled that socket, and the server, the close and every client waited for
// ever (once in about twenty runs under load). No patchbay changes the graph that fast
// for long: these pause between changes, and fall quiet before any client of the test
// closes, however it ends.
struct QuietBeforeClosing {
    Patchbay& one;
    Patchbay& other;
    ~QuietBeforeClosing()
    {
        EXPECT_TRUE(one.FallQuiet());
        EXPECT_TRUE(other.FallQuiet());
    }
};

TEST(JackMidiBusyGraph, PortsComeAndGoWhileAnotherProgramKeepsChangingTheGraph)
{
    if (Testing::JackServer::Kind() == "pipewire")
        GTEST_SKIP() << "the walk is JACK2's library's; PipeWire's, loaded here already, does not work in a forked "
                        "child, which the other programs are";
    Testing::JackServer server(32);
    ASSERT_TRUE(server.Running());
    Patchbay patchbay("Patchbay"), another("Router");
    const std::unique_ptr<jack_client_t, decltype(&jack_client_close)> lister(
        jack_client_open("Lister", JackNoStartServer, nullptr), &jack_client_close);
    auto session = JackBackend::CreateSession("QuorvelServer", [] {});
    const QuietBeforeClosing quiet{patchbay, another};
    ASSERT_NE(lister, nullptr);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(patchbay.Changing(lister.get()) && another.Changing(lister.get()));

    // A window of ports, the oldest removed as each new one comes.
    std::deque<std::unique_ptr<MidiInputPort>> ports;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        ports.push_back(session->CreateInputPort("In " + std::to_string(round), [](const MidiPacketList&) {}));
        ASSERT_NE(ports.back(), nullptr);
        if (ports.size() > 64)
            ports.pop_front();
    }
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return OurPortsNamed(lister.get(), "In ") == 64; }))
        << "the removed ports are gone";
    ports.clear();
    EXPECT_TRUE(Testing::RunLoopUntil([&] { return OurPortsNamed(lister.get(), "In ") == 0; }));
}

} // namespace

TEST_F(JackMidi, PortsClosedWhileConnectedLeaveTheNextPortsWorking)
{
    // A unit plugged in, used, and unplugged, again and again: the session closes the
    // ports it used with it while still connected, then the unit's client goes, then the
    // unit comes back under its old name. Every time the session reaches it both ways.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto peer = std::make_unique<Testing::JackPeer>("Synth");
        ASSERT_TRUE(peer->AddInput("In"));
        ASSERT_TRUE(peer->AddOutput("Out"));
        MidiObjectRef destination = 0, source = 0;
        ASSERT_TRUE(Testing::RunLoopUntil([&] {
            return (destination = Find(false, "Synth", "In")) && (source = Find(true, "Synth", "Out"));
        }));
        auto out = session->CreateOutputPort("Out");
        Heard heard;
        auto in = session->CreateInputPort("In", [&](const MidiPacketList& p) { heard.Add(p); });
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(in->Connect(source), MidiStatus::Ok);
        EXPECT_TRUE(UntilDelivered([&] { out->Send(destination, {MidiPacket{0, {0xF8}}}); },
                                   [&] { return !peer->Received().empty(); }));
        EXPECT_TRUE(UntilDelivered([&] { peer->Write("Out", {0xF8}); }, [&] { return heard.Count() > 0; }));
        out.reset();
        in.reset();
        peer.reset();
        ASSERT_TRUE(Testing::RunLoopUntil([&] { return !Find(false, "Synth", "In") && !Find(true, "Synth", "Out"); }));
    }
}
