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
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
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
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.WaitForExit(15), 0) << log();
    EXPECT_EQ(Testing::ReadFile(ini), "\nChan. 2\n\n\nChan. 5\n" + std::string(11, '\n'));
    EXPECT_TRUE(Eventually([&] { return !Process::IsProcessAlive(pid); })) << log();
    EXPECT_EQ(AtomicLoad(mem.midiClientPid), -1);
    if (Process::IsProcessAlive(pid))
        kill(pid, SIGKILL);
    // Every report of every client reached the server: a report is only ever lost with
    // one of these lines, however long the server was busy with the new ports meanwhile.
    for (const char* loss : {"Push error", "the peer reads nothing", "Failed to acquire write mutex"})
        EXPECT_EQ(log().find(loss), std::string::npos) << loss << "\n" << log();
    EXPECT_EQ(log().find("Sanitizer"), std::string::npos) << log();
    EXPECT_EQ(log().find("runtime error"), std::string::npos) << log();
}

// A session that ends takes the server, the program and often the JACK server at about the
// same moment. Here a stand-in for the server (a simulated controller: a process with a
// JACK client of its own) ends; the program sees it gone and closes while JACK tells of the
// stand-in's client leaving. In most rounds JACK is killed too, a little before or after,
// or while the program is frozen so that both reach it together when it thaws. Each round
// the program ends within a few seconds with its normal status.
TEST(MidiClientProcess, EndsAtOnceWhenTheServerAndJackEndTogether)
{
    Testing::TempFolder folder;
    const std::string home = folder / "home", log = folder / "program.log";
    std::filesystem::create_directories(home);
    std::unique_ptr<Process::SharedMemoryHost<MidiClientMem>> host{
        Process::CreateSharedMemoryHost<MidiClientMem>(GetHostMemoryName(), kMidiClientMemId)};
    MidiClientMem& mem = *host->Get();
    MidiClientControl control(mem);
    struct Round {
        int serverSignal;  // how the stand-in ends: SIGTERM as a session's end, SIGKILL as a crash
        bool killJack;
        int offsetMs;  // from the stand-in's end to JACK's (negative: JACK first)
        bool frozen;   // the program is stopped across both
    };
    const std::vector<Round> rounds{
        {SIGTERM, false, 0, false}, {SIGKILL, false, 0, false}, {SIGTERM, true, -3, false},
        {SIGTERM, true, 0, false},  {SIGTERM, true, 3, false},  {SIGKILL, true, -1, false},
        {SIGKILL, true, 1, false},  {SIGTERM, true, 0, true},   {SIGKILL, true, 0, true},
    };
    std::unique_ptr<Testing::JackServer> jack;
    for (const Round& round : rounds) {
        SCOPED_TRACE(std::string(round.serverSignal == SIGTERM ? "SIGTERM" : "SIGKILL") +
                     (round.killJack ? ", JACK killed at " + std::to_string(round.offsetMs) + " ms" : ", JACK stays") +
                     (round.frozen ? ", frozen" : ""));
        if (!jack || !jack->Running()) {
            jack.reset();  // first: it puts back the JACK server name that was set before it
            jack = std::make_unique<Testing::JackServer>();
        }
        ASSERT_TRUE(jack->Running()) << "no private JACK server";
        ClientTests::Program server(SIM_CONTROLLER_PROGRAM, {"--name", "Stand-in"}, home, "");
        ASSERT_NE(server.ReadUntil("ready", 10), "") << server.Output();
        AtomicStore(mem.midiClientPid, 0);
        control.Stamp(server.Pid());
        ClientTests::Program program("/bin/sh",
                                     {"-c", "exec \"$0\" 2>>\"$1\"",
                                      kStagedApp + "/Contents/Resources/MidiQuorvelClient", log},
                                     home, "");
        // Its ports are on the server once it announced itself; its first tick follows.
        ASSERT_TRUE(Eventually([&] {
            return AtomicLoad(mem.midiClientPid) == program.Pid() && AtomicLoad(mem.rescanRequest) == 0;
        })) << Testing::ReadFile(log);
        if (round.frozen)
            kill(program.Pid(), SIGSTOP);
        const auto pause = std::chrono::milliseconds(std::abs(round.offsetMs));
        if (!round.killJack) {
            kill(server.Pid(), round.serverSignal);
        } else if (round.offsetMs >= 0) {
            kill(server.Pid(), round.serverSignal);
            std::this_thread::sleep_for(pause);
            jack->Kill();
        } else {
            jack->Kill();
            std::this_thread::sleep_for(pause);
            kill(server.Pid(), round.serverSignal);
        }
        if (round.frozen)
            kill(program.Pid(), SIGCONT);
        const int status = program.WaitForExit(15);
        ASSERT_NE(status, -1) << "the program hung in its exit\n" << Testing::ReadFile(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                    << Testing::ReadFile(log);
    }
    jack.reset();
    const std::string text = Testing::ReadFile(log);
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
}

TEST(MidiClientProcess, WithoutAMidiServiceItEndsWithAMessageInsteadOfACrash)
{
    Testing::TempFolder folder;
    const std::string block = Process::SharedBlockName(GetHostMemoryName(), kMidiClientMemId);
    const bool blockExisted = [&] {
        const int fd = shm_open(block.c_str(), O_RDONLY, 0);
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
