// MidiQuorvelClient as it runs: the real server launches it from its resources on a
// private JACK server; a host program on JACK talks to its virtual ports; its clients
// appear in the server's registry; it saves its file and ends when the server stops.
// Without a MIDI service it ends at once with a message. Every wait is bounded (the
// watchdog); a server still running at the end is killed, and the program then ends by
// itself in its next tick.
#include "common/Folders.h"
#include "Program.h"
#include "server/protocol/SharedMemoryClient.h"
#include "midi/Process.h"
#include "midi/SharedMemory.h"
#include "midi/coremidi/MidiVirtualPorts.h"
#include "platform/core/RunNamespace.h"
#include "platform/core/UserObjects.h"
#include "platform/midi/MidiSession.h"
#include "server/midiclient/MidiClientControl.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"
#include "testing/JackServer.h"
#include "testing/MidiTestPorts.h"
#include "testing/RunLoopUntil.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Platform::MidiObjectRef;

const std::string kStagedApp = std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app";

// Another program on JACK that uses the program's virtual ports, as a host does.
class JackHost {
public:
    JackHost() : session(Platform::MidiSession::Create("Test Host", [] {}))
    {
        if (!session)
            return;
        out = session->CreateOutputPort("Out");
        in = session->CreateInputPort("In", [this](const Platform::MidiPacketList& packets) {
            std::lock_guard<std::mutex> hold(lock);
            for (const auto& packet : packets)
                heard.push_back(Testing::Hex(packet.data));
        });
    }

    bool Valid() const { return session && out && in; }

    MidiObjectRef Find(bool source, const std::string& name) const
    {
        const int count = source ? session->NumberOfSources() : session->NumberOfDestinations();
        for (int i = 0; i < count; ++i) {
            const MidiObjectRef ref = source ? session->Source(i) : session->Destination(i);
            std::string found;
            if (session->GetString(ref, Platform::MidiProperty::Name, found) == Platform::MidiStatus::Ok &&
                found == name)
                return ref;
        }
        return 0;
    }
    std::int32_t Id(MidiObjectRef endpoint) const
    {
        std::int32_t id = 0;
        session->GetInteger(endpoint, Platform::MidiProperty::UniqueID, id);
        return id;
    }
    // Waits until both endpoints of the name are listed, then hears its source.
    bool Listen(const std::string& name)
    {
        return Testing::RunLoopUntil([&] { return Find(true, name) && Find(false, name); }, 10000) &&
               in->Connect(Find(true, name)) == Platform::MidiStatus::Ok;
    }
    bool Send(const std::string& name, const Bytes& bytes)
    {
        return out->Send(Find(false, name), {Platform::MidiPacket{0, bytes}}) == Platform::MidiStatus::Ok;
    }
    bool Heard(const std::string& message)
    {
        return Testing::RunLoopUntil(
            [&] {
                std::lock_guard<std::mutex> hold(lock);
                return std::find(heard.begin(), heard.end(), message) != heard.end();
            },
            10000);
    }

private:
    // Declared before the ports, so destroyed after them: the input port's callback runs
    // on JACK's delivery thread until the port is gone, and writes these.
    std::mutex lock;
    std::vector<std::string> heard;
    std::unique_ptr<Platform::MidiSession> session;
    std::unique_ptr<Platform::MidiOutputPort> out;
    std::unique_ptr<Platform::MidiInputPort> in;
};

// How many times the process's main thread was put on a CPU over the given time (its
// scheduler's count of time slices: each wake-up at least one).
long MainThreadWakes(int pid, std::chrono::milliseconds over)
{
    const auto slices = [pid] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
        unsigned long long ran = 0, waited = 0, count = 0;
        in >> ran >> waited >> count;
        return long(count);
    };
    const long before = slices();
    std::this_thread::sleep_for(over);
    return slices() - before;
}

// Whether a live registry slot of that process carries the name.
bool Registered(const ServerData& registry, int pid, const std::string& name)
{
    for (const ClientData& slot : registry.clients)
        if (AtomicLoad(slot.id) >= 0 && AtomicLoad(slot.processId) == pid &&
            ReadSharedText(slot.name, kMaxClientNameLength) == name)
            return true;
    return false;
}

bool Eventually(const std::function<bool()>& condition)
{
    return Testing::RunLoopUntil(condition, 10000);
}

// Sets an environment variable for the scope: programs started meanwhile inherit it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

// How a session ends in one round of EndsAtOnceWhenTheServerAndJackEndTogether.
struct EndingRound {
    int serverSignal;  // how the stand-in ends: SIGTERM as a session's end, SIGKILL as a crash
    bool killJack;
    int offsetMs;  // from the stand-in's end to JACK's (negative: JACK first)
    bool frozen;   // the program is stopped across both

    std::string Text() const
    {
        return std::string(serverSignal == SIGTERM ? "SIGTERM" : "SIGKILL") +
               (killJack ? ", JACK killed at " + std::to_string(offsetMs) + " ms" : ", JACK stays") +
               (frozen ? ", frozen" : "");
    }
};

// One round with all of its own: a JACK server, a control block under a namespace of its
// own (the program finds the block by the namespace), the stand-in and the program. So
// rounds run side by side. Declared in the order of their start: the program and the
// stand-in end before the block and JACK go.
struct EndingLane {
    EndingRound round;
    std::string name, tag, home, log;
    std::unique_ptr<Testing::JackServer> jack;
    std::unique_ptr<Process::SharedMemoryHost<MidiClientMem>> block;
    std::unique_ptr<ClientTests::Program> server, program;
};

// Ends its lanes last first: each JACK server puts back the server name set before it.
struct EndingLanes : std::vector<std::unique_ptr<EndingLane>> {
    ~EndingLanes()
    {
        while (!empty())
            pop_back();
    }
};

} // namespace

TEST(MidiClientProcess, TheServerStartsItAndItServesHostsUntilTheServerStops)
{
    Testing::JackServer jack;
    ASSERT_TRUE(jack.Running()) << "no private JACK server";
    Testing::TempFolder folder;
    const std::string home = folder / "home", root = folder / "root";
    std::filesystem::create_directories(root + "/Applications");
    std::filesystem::create_directories(home);
    std::filesystem::create_directory_symlink(kStagedApp, root + "/Applications/QuorvelServer.app");
    const std::string ini = Testing::UserSupportFolder(home) + "MidiClient.ini";
    const auto log = [&] { return Testing::ReadFile(folder / "server.log"); };

    // Through the shell, which gives its process to the server: the log takes both streams.
    ClientTests::Program server("/bin/sh",
                                {"-c", "exec \"$0\" >>\"$1\" 2>&1", kStagedApp + "/Contents/MacOS/QuorvelServer",
                                 folder / "server.log"},
                                home, root);
    std::unique_ptr<Process::SharedMemoryClient<MidiClientMem>> block;
    std::unique_ptr<Process::SharedMemoryClient<ServerData>> registry;
    ASSERT_TRUE(Eventually([&] {
        try {
            block = std::make_unique<Process::SharedMemoryClient<MidiClientMem>>(GetHostMemoryName(), kMidiClientMemId);
            registry = std::make_unique<Process::SharedMemoryClient<ServerData>>(GetHostMemoryName(), kRegistryId);
        } catch (const MemoryError&) {
            return false;
        }
        return AtomicLoad(block->Get()->magic) == kMidiClientMemMagic;
    })) << log();
    MidiClientMem& mem = *block->Get();
    int pid = 0;
    ASSERT_TRUE(Eventually([&] {
        pid = AtomicLoad(mem.midiClientPid);
        return pid > 0 && Process::IsProcessAlive(pid);
    })) << "launched after the first device scan\n" << log();
    ASSERT_TRUE(Eventually([&] { return AtomicLoad(mem.loadRequest) == 0; })) << log();
    EXPECT_EQ(Testing::ReadFile(ini), std::string(16, '\n')) << "no file to load: one is written";
    MidiClientControl control(mem);
    EXPECT_TRUE(Eventually([&] { return control.Output() == kMidiPortQuorvelMIDI && control.Input() == kMidiPortQuorvelMIDI; }));
    // Nothing to drive: the program sleeps through its ticks (every 5 ms it would wake
    // 60 times here), and what the server writes wakes it, as the rest shows.
    EXPECT_LT(MainThreadWakes(pid, std::chrono::milliseconds(300)), 20);

    JackHost host;
    ASSERT_TRUE(host.Valid());
    ASSERT_TRUE(host.Listen("Quorvel MIDI")) << log();
    EXPECT_EQ(host.Id(host.Find(true, "Quorvel MIDI")), MIDI::VirtualEndpointID("Quorvel MIDI", false));
    EXPECT_EQ(host.Id(host.Find(false, "Quorvel MIDI")), MIDI::VirtualEndpointID("Quorvel MIDI", true));

    // The Logic mixer answers the identity request, then registers when its peer is online.
    ASSERT_TRUE(host.Listen("Quorvel Logic Mixer"));
    ASSERT_TRUE(host.Send("Quorvel Logic Mixer", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    EXPECT_TRUE(host.Heard("F0 66 66 06 02 41 62 01 00 00 03 00 00 01 F7"));
    ASSERT_TRUE(host.Send("Quorvel Logic Mixer", {0xF0, 0x00, 0x61, 0x51, 0x04, 0x01, 0x01, 'A', 'p', 'p', 'l', 'e',
                                                  0x00, 'L', 'o', 'g', 'i', 'c', 0x00, 0xF7}));
    EXPECT_TRUE(Eventually([&] { return Registered(*registry->Get(), pid, "Quorvel Logic Mixer"); })) << log();

    // Channel clients come and go with the enables.
    control.SetChannel(0, true);
    control.SetChannel(1, true);
    control.SetChannel(4, true);
    EXPECT_TRUE(Eventually([&] {
        return Registered(*registry->Get(), pid, "Channel 1") && Registered(*registry->Get(), pid, "Channel 2") &&
               Registered(*registry->Get(), pid, "Channel 5");
    })) << log();
    control.SetChannel(0, false);
    EXPECT_TRUE(Eventually([&] { return !Registered(*registry->Get(), pid, "Channel 1"); }));

    // HUI: the port pair appears, a ping is answered and registers the surface.
    control.SetUseHUI(true);
    ASSERT_TRUE(host.Listen("Quorvel HUI")) << log();
    ASSERT_TRUE(host.Send("Quorvel HUI", {0x90, 0x00, 0x00}));
    EXPECT_TRUE(host.Heard("90 00 7F"));
    EXPECT_TRUE(Eventually([&] { return Registered(*registry->Get(), pid, "HUI"); })) << log();

    // The server stops: it asks for the save, and the program ends after it.
    const std::string served = log();
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.WaitForExit(15), 0) << log();
    EXPECT_EQ(Testing::ReadFile(ini), "\nChan. 2\n\n\nChan. 5\n" + std::string(11, '\n'));
    EXPECT_TRUE(Eventually([&] { return !Process::IsProcessAlive(pid); })) << log();
    EXPECT_EQ(AtomicLoad(mem.midiClientPid), -1);
    if (Process::IsProcessAlive(pid))
        kill(pid, SIGKILL);
    // Every report of every client reached the server: a report is only ever lost with
    // one of these lines (said when it is pushed), however long the server was busy with
    // the new ports meanwhile. Once the server has closed its clients on the way out, a
    // client that pushes before it sees the server gone says so once: nobody is left to
    // take that report.
    for (const char* loss : {"Push error", "the peer reads nothing", "Failed to acquire write mutex"})
        EXPECT_EQ(served.find(loss), std::string::npos) << loss << "\n" << served;
    EXPECT_EQ(log().find("Sanitizer"), std::string::npos) << log();
    EXPECT_EQ(log().find("runtime error"), std::string::npos) << log();
}

// A session that ends takes the server, the program and often the JACK server at about the
// same moment. Here a stand-in for the server (a simulated controller: a process with a
// JACK client of its own) ends; the program sees it gone and closes while JACK tells of the
// stand-in's client leaving. In most rounds JACK is killed too, a little before or after,
// or while the program is frozen so that both reach it together when it thaws. Each round
// the program ends within a few seconds with its normal status. The rounds of a group run
// side by side, each on a JACK server of its own; the rounds that kill JACK come after the
// others, so that no more servers live at once than JACK has room for.
TEST(MidiClientProcess, EndsAtOnceWhenTheServerAndJackEndTogether)
{
    Testing::TempFolder folder;
    const std::vector<std::vector<EndingRound>> groups{
        {{SIGTERM, false, 0, false}, {SIGKILL, false, 0, false}},
        {{SIGTERM, true, -3, false},
         {SIGTERM, true, 0, false},
         {SIGTERM, true, 3, false},
         {SIGKILL, true, -1, false},
         {SIGKILL, true, 1, false},
         {SIGTERM, true, 0, true},
         {SIGKILL, true, 0, true}},
    };
    const std::string runNamespace = Platform::RunNamespace();
    int count = 0;
    for (const std::vector<EndingRound>& group : groups) {
        // JACK's metadata store outlives a JACK server that was killed, with the lock of a
        // call it was in held for ever: each group (and each test after this one in the
        // program) starts on a fresh one, now that every process of the last group ended.
        Testing::JackServer::FreshMetadataStore();
        EndingLanes lanes;
        for (const EndingRound& round : group) {
            auto lane = std::make_unique<EndingLane>();
            lane->round = round;
            lane->name = std::to_string(++count);
            lane->tag = runNamespace + "-" + lane->name;
            lane->home = folder / ("home-" + lane->name);
            lane->log = folder / (lane->name + ".log");
            std::filesystem::create_directories(lane->home);
            lane->jack = std::make_unique<Testing::JackServer>();
            lanes.push_back(std::move(lane));
            ASSERT_TRUE(lanes.back()->jack->Running()) << "no private JACK server; " << round.Text();
        }
        // The stand-ins join at once, under names of their own. The programs, all under one
        // name, join one after another: while it joins, a JACK client listens on a socket
        // in /dev/shm named after the client alone, so two joining two servers at the same
        // moment can take each other's.
        for (const auto& lane : lanes) {
            const ScopedEnvironment jack("JACK_DEFAULT_SERVER", lane->jack->Name());
            lane->server = std::make_unique<ClientTests::Program>(
                SIM_CONTROLLER_PROGRAM, std::vector<std::string>{"--name", "Stand-in " + lane->name}, lane->home, "");
        }
        for (const auto& lane : lanes) {
            const ScopedEnvironment jack("JACK_DEFAULT_SERVER", lane->jack->Name());
            const ScopedEnvironment tag("QUORVEL_TEST_NAMESPACE", lane->tag);
            ASSERT_NE(lane->server->ReadUntil("ready", 20), "") << lane->round.Text() << "\n" << lane->server->Output();
            lane->block.reset(Process::CreateSharedMemoryHost<MidiClientMem>(GetHostMemoryName(), kMidiClientMemId));
            MidiClientMem& mem = *lane->block->Get();
            AtomicStore(mem.midiClientPid, 0);
            MidiClientControl(mem).Stamp(lane->server->Pid());
            lane->program = std::make_unique<ClientTests::Program>(
                "/bin/sh",
                std::vector<std::string>{"-c", "exec \"$0\" 2>>\"$1\"",
                                         kStagedApp + "/Contents/Resources/MidiQuorvelClient", lane->log},
                lane->home, "");
            // Its ports are on the server once it announced itself; its first tick follows.
            ASSERT_TRUE(Testing::RunLoopUntil(
                [&] { return AtomicLoad(mem.midiClientPid) == lane->program->Pid() && AtomicLoad(mem.rescanRequest) == 0; },
                20000))
                << lane->round.Text() << "\n" << Testing::ReadFile(lane->log);
        }
        for (const auto& lane : lanes) {
            const EndingRound& round = lane->round;
            const pid_t program = lane->program->Pid(), server = lane->server->Pid();
            if (round.frozen)
                kill(program, SIGSTOP);
            const auto pause = std::chrono::milliseconds(std::abs(round.offsetMs));
            if (!round.killJack) {
                kill(server, round.serverSignal);
            } else if (round.offsetMs >= 0) {
                kill(server, round.serverSignal);
                std::this_thread::sleep_for(pause);
                lane->jack->Kill();
            } else {
                lane->jack->Kill();
                std::this_thread::sleep_for(pause);
                kill(server, round.serverSignal);
            }
            if (round.frozen)
                kill(program, SIGCONT);
        }
        // They all end meanwhile, within one bound: programs that all hang fail the test in
        // about the time that one does.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (const auto& lane : lanes) {
            const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
            const int status = lane->program->WaitForExit(std::max(1, int(left.count())));
            const std::string text = Testing::ReadFile(lane->log);
            EXPECT_NE(status, -1) << "the program hung in its exit; " << lane->round.Text() << "\n" << text;
            if (status != -1)
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << "status " << status << "; " << lane->round.Text() << "\n" << text;
            EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << lane->round.Text() << "\n" << text;
            EXPECT_EQ(text.find("runtime error"), std::string::npos) << lane->round.Text() << "\n" << text;
        }
    }
    Testing::JackServer::FreshMetadataStore();
}

TEST(MidiClientProcess, WithoutAMidiServiceItEndsWithAMessageInsteadOfACrash)
{
    Testing::TempFolder folder;
    const std::string block = Process::SharedBlockName(GetHostMemoryName(), kMidiClientMemId);
    const bool blockExisted = [&] {
        const int fd = Platform::OpenUserObject(block, false);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    }();
    // A JACK server name that nothing serves.
    const char* oldServer = std::getenv("JACK_DEFAULT_SERVER");
    const std::string kept = oldServer ? oldServer : "";
    setenv("JACK_DEFAULT_SERVER", ("quorvel-none-" + std::to_string(getpid())).c_str(), 1);
    ClientTests::Program program(kStagedApp + "/Contents/Resources/MidiQuorvelClient", {}, folder / "home",
                                 folder / "root");
    const int status = program.WaitForExit(20);
    if (oldServer)
        setenv("JACK_DEFAULT_SERVER", kept.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
    if (!blockExisted)
        Process::UnlinkSharedBlock(block);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
