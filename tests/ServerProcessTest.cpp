// The real QuorvelServer, started with a temporary home and system root, seen from
// outside as a client and the MIDI client program see it.
#include "server/protocol/QueueInfo.h"
#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "platform/core/UserObjects.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/SharedRecord.h"
#include "server/protocol/ServerData.h"
#include "testing/TcpPeer.h"
#include "testing/TempFolder.h"
#include "testing/TiedSpawn.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string kServer = std::string(QUORVEL_TEST_STAGE_ROOT) +
                            "/Applications/QuorvelServer.app/Contents/MacOS/QuorvelServer";

// How long a wait on the server may take.
constexpr std::chrono::seconds kWatchdog{10};

bool BlockExists(const std::string& name)
{
    const int fd = Platform::OpenUserObject(name, false);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

// A block mapped as another process maps it; null until the server has made it.
template <class T>
T* TryMap(int id)
{
    try {
        return static_cast<T*>(Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), id), sizeof(T), false));
    } catch (const MemoryError&) {
        return nullptr;
    }
}

// One server process with HOME and QUORVEL_ROOT of its own and its standard error in a
// file. A process still running at the end of the test is killed (the watchdog).
class ServerProcess {
public:
    ServerProcess(const Testing::TempFolder& folder, const std::string& name, std::vector<std::string> args = {})
        : m_Err(folder / (name + ".err"))
    {
        // A system root with its Applications folder, so that the server's folder lookups
        // stay inside it rather than falling back to paths at the machine's own root.
        std::filesystem::create_directories(folder / "root/Applications");
        std::vector<std::string> env{"HOME=" + folder / "home", "QUORVEL_ROOT=" + folder / "root"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "QUORVEL_ROOT=", 13) != 0)
                env.push_back(*e);
        args.insert(args.begin(), kServer);
        Testing::TiedSpawn spawn;
        spawn.Open(2, m_Err, O_WRONLY | O_CREAT | O_TRUNC);
        spawn.Open(1, "/dev/null", O_WRONLY);
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        m_Pid = spawn.Start(argv.data(), envp.data());
    }
    ~ServerProcess()
    {
        if (m_Pid > 0 && !m_Reaped) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    pid_t Pid() const { return m_Pid; }
    void Signal(int signal) const { kill(m_Pid, signal); }
    // The exit status, or -1 when the process has not ended normally within ms.
    int WaitForExit(int ms)
    {
        int status = 0;
        const bool ended = Testing::WaitUntil([&] { return waitpid(m_Pid, &status, WNOHANG) == m_Pid; },
                                              std::chrono::milliseconds(ms));
        if (!ended)
            return -1;
        m_Reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Errors() const { return Testing::ReadFile(m_Err); }

private:
    std::string m_Err;
    pid_t m_Pid = -1;
    bool m_Reaped = false;
};

// A running server's registry and MIDI client block as another process maps them,
// unmapped at the end.
struct Served {
    Served() = default;
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;
    ~Served()
    {
        if (registry)
            munmap(registry, sizeof(ServerData));
        if (block)
            munmap(block, sizeof(MidiClientMem));
    }
    ServerData* registry = nullptr;
    MidiClientMem* block = nullptr;
};

// Step: the server started, then its registry and MIDI client block mapped once it
// serves them.
void WaitUntilServing(const ServerProcess& server, Served& served)
{
    ServerData*& registry = served.registry;
    MidiClientMem*& block = served.block;
    ASSERT_GT(server.Pid(), 0);
    ASSERT_TRUE(Testing::WaitUntil([&] {
        registry = registry ? registry : TryMap<ServerData>(kRegistryId);
        return registry && AtomicLoad(registry->magic) == kRegistryMagic &&
               AtomicLoad(registry->serverProcessId) == server.Pid();
    }, kWatchdog)) << server.Errors();
    ASSERT_TRUE(Testing::WaitUntil([&] {
        block = block ? block : TryMap<MidiClientMem>(kMidiClientMemId);
        return block && AtomicLoad(block->magic) == kMidiClientMemMagic && AtomicLoad(block->rescanRequest) == 1;
    }, kWatchdog)) << "the block is stamped and the first device scan has run";
}

// Step: the signal, and the server's clean exit (0) within 5 s.
void ExpectStopsInOrder(ServerProcess& server, int signal)
{
    const auto before = std::chrono::steady_clock::now();
    server.Signal(signal);
    EXPECT_EQ(server.WaitForExit(5000), 0) << server.Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// A client's add request raised through the registry's bytes; whether the server
// answered it (its result then in the registry).
bool RequestClient(ServerData& registry)
{
    AtomicStore(registry.result, 1);
    AtomicStore(registry.addRequest, 1);
    return Testing::WaitUntil([&] { return AtomicLoad(registry.addRequest) == 0; }, kWatchdog);
}

// The same; true when the server answered it with success.
bool AddClient(ServerData& registry, const ServerProcess& server)
{
    const bool answered = RequestClient(registry);
    EXPECT_TRUE(answered) << server.Errors();
    return answered && AtomicLoad(registry.result) == 0;
}

// The phone port the server names on standard error; 0 until it has.
int PhonePort(const ServerProcess& server)
{
    const std::string errors = server.Errors();
    const std::string::size_type service = errors.find("phone service ");
    const std::string::size_type port = errors.find(" on port ", service);
    if (service == std::string::npos || port == std::string::npos)
        return 0;
    return std::atoi(errors.c_str() + port + std::strlen(" on port "));
}

// Descriptors the process has open.
int OpenDescriptors(pid_t pid)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

const char kSavedPreferences[] =
    "Pickup=1\nAccel=1\nAutoFocus=1\nEditMaxMin=0\nMIDIOut=-1\nMIDIIn=-1\n"
    "MIDIChannel0=0\nMIDIChannel1=0\nMIDIChannel2=0\nMIDIChannel3=0\nMIDIChannel4=0\nMIDIChannel5=0\n"
    "MIDIChannel6=0\nMIDIChannel7=0\nMIDIChannel8=0\nMIDIChannel9=0\nMIDIChannel10=0\nMIDIChannel11=0\n"
    "MIDIChannel12=0\nMIDIChannel13=0\nMIDIChannel14=0\nMIDIChannel15=0\n"
    "HUI=0\nIgnoreHUIHeartbeat=0\nWindowX=-1\nWindowY=-1\nFocusDevice=-1\nShowNotifications=1\n"
    "ShowNotificationsFor=5\nNotificationPosition=1\nDisableLearn=0\nLogicFriendlyAUWrapper=1\n";

} // namespace

TEST(ServerProcess, ServesTheRegistryAndStopsInOrderOnASignal)
{
    // SIGHUP: the terminal the server was started from closed.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Testing::TempFolder folder;
        ServerProcess server(folder, "server");
        Served served;
        ASSERT_NO_FATAL_FAILURE(WaitUntilServing(server, served));
        ServerData* registry = served.registry;
        MidiClientMem* block = served.block;
        EXPECT_EQ(AtomicLoad(block->serverPid), server.Pid());
        EXPECT_EQ(AtomicLoad(block->midiOut), -1);
        EXPECT_EQ(AtomicLoad(block->midiIn), -1);
        EXPECT_EQ(AtomicLoad(block->loadRequest), 1) << "the MIDI client was launched (and is not there)";

        // A client's add request, raised through the registry's bytes.
        const int id = AtomicLoad(registry->nextClientId);
        ASSERT_TRUE(RequestClient(*registry)) << server.Errors();
        EXPECT_EQ(AtomicLoad(registry->result), 0);
        EXPECT_EQ(AtomicLoad(registry->nextClientId), id + 1);
        int slots = 0;
        for (const ClientData& slot : registry->clients)
            slots += AtomicLoad(slot.id) == id;
        EXPECT_EQ(slots, 1);

        ExpectStopsInOrder(server, signal);
        EXPECT_EQ(Testing::ReadFile(folder / "home/.config/quorvel/Quorvel Server Preferences"),
                  kSavedPreferences)
            << server.Errors();
        EXPECT_EQ(AtomicLoad(registry->magic), kRegistryLost);
        EXPECT_EQ(AtomicLoad(block->magic), 0u);
        EXPECT_EQ(AtomicLoad(block->saveRequest), 1);
        EXPECT_FALSE(BlockExists(Process::SharedBlockName(GetHostMemoryName(), kRegistryId)));
        EXPECT_FALSE(BlockExists(Process::SharedBlockName(GetHostMemoryName(), kMidiClientMemId)));
        EXPECT_EQ(server.Errors().find("Sanitizer"), std::string::npos) << server.Errors();
        EXPECT_EQ(server.Errors().find("runtime error"), std::string::npos) << server.Errors();
    }
}

TEST(ServerProcess, ASecondServerLeavesTheRunningOneAlone)
{
    Testing::TempFolder folder;
    ServerProcess first(folder, "first");
    Served served;
    ASSERT_NO_FATAL_FAILURE(WaitUntilServing(first, served));
    ServerData* registry = served.registry;
    MidiClientMem* block = served.block;

    // Its whole start comes before its exit: a sanitizer build on a loaded machine took
    // longer than 5 s for it.
    ServerProcess second(folder, "second");
    EXPECT_EQ(second.WaitForExit(30000), 0) << second.Errors();
    // A start while the server runs is no problem of its own: it hands over, or without a
    // runtime folder to do so through, says that the server runs.
    EXPECT_EQ(second.Errors().find("has encountered a problem"), std::string::npos) << second.Errors();
    EXPECT_EQ(AtomicLoad(registry->magic), kRegistryMagic);
    EXPECT_EQ(AtomicLoad(registry->serverProcessId), first.Pid());
    EXPECT_EQ(AtomicLoad(block->magic), kMidiClientMemMagic) << "its MIDI client block is intact too";
    EXPECT_EQ(AtomicLoad(block->serverPid), first.Pid());

    ExpectStopsInOrder(first, SIGTERM);
}

TEST(ServerProcess, PhonesThatTakeEveryDescriptorLeaveTheServerTickingAndStoppable)
{
    Testing::TempFolder folder;
    ServerProcess server(folder, "server");
    Served served;
    ASSERT_NO_FATAL_FAILURE(WaitUntilServing(server, served));
    ServerData* registry = served.registry;
    int port = 0;
    ASSERT_TRUE(Testing::WaitUntil([&] { return (port = PhonePort(server)) > 0; }, kWatchdog)) << server.Errors();
    rlimit raised{};
    ASSERT_EQ(prlimit(server.Pid(), RLIMIT_NOFILE, nullptr, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, raised.rlim_max) << "the soft limit is raised to the hard one at start";

    // Few descriptors to spare: without a bound the phones would take them all.
    // Counted once: the server may open one more meanwhile, and a soft limit above the
    // hard one is refused.
    const rlim_t limit = rlim_t(OpenDescriptors(server.Pid()) + 16);
    const rlimit low{limit, limit};
    ASSERT_EQ(prlimit(server.Pid(), RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);
    std::vector<std::unique_ptr<Testing::TcpPeer>> phones;
    for (int i = 0; i < 300; ++i) {
        phones.push_back(std::make_unique<Testing::TcpPeer>(
            port, "127.3." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250)));
        ASSERT_TRUE(phones.back()->Connected()) << i;
    }
    // Still ticking: the registry's requests are served (a client needs descriptors of
    // its own, so it may be refused while they are all taken, but the answer comes).
    EXPECT_TRUE(RequestClient(*registry)) << server.Errors();

    phones.clear();
    EXPECT_TRUE(Testing::WaitUntil([&] { return AddClient(*registry, server); }, kWatchdog))
        << "a client is served once they have gone";

    ExpectStopsInOrder(server, SIGTERM);
}

// Special files where the DAW detection looks, as anyone may leave them: a FIFO named like
// a DAW's desktop entry, another entry whose icon is a FIFO, and a FIFO in place of an
// application bundle's property list. Nobody ever writes to them; the server starts,
// serves and stops as usual.
TEST(ServerProcess, AFifoWhereTheDawsAreLookedForHoldsNothingUp)
{
    Testing::TempFolder folder;
    // The system root holds the server's bundle, whose list of DAWs the detection reads.
    std::filesystem::create_directories(folder / "root/Applications");
    std::filesystem::create_directory_symlink(std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app",
                                              folder / "root/Applications/QuorvelServer.app");
    const std::string applications = folder / "home/.local/share/applications";
    std::filesystem::create_directories(applications);
    std::filesystem::create_directories(folder / "home/Applications/Studio.app/Contents");
    ASSERT_EQ(mkfifo((applications + "/ardour.desktop").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "home/icon.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "home/Applications/Studio.app/Contents/Info.plist").c_str(), 0600), 0);
    std::ofstream(applications + "/reaper.desktop")
        << "[Desktop Entry]\nType=Application\nName=REAPER\nExec=sh\nIcon=" << folder / "home/icon.png" << "\n";

    ServerProcess server(folder, "server");
    Served served;
    ASSERT_NO_FATAL_FAILURE(WaitUntilServing(server, served));
    ExpectStopsInOrder(server, SIGTERM);
}
