// Two users on one machine: a third user first makes, locks and fills every object of the
// system it can name (the shared-memory blocks and locks under the system's names, with and
// without the test's namespace, the folders a user's names fall back to) and holds them
// throughout. The first user runs the server and a client and quits normally; then both
// users run the whole system at the same time, each on a JACK server of their own with a
// simulated controller, the VST 2 test plug-in wrapped in the test host and the MIDI client
// program. Each user's knob moves their own plug-in, each registry holds only that user's
// processes, and the third user can open none of their objects or sockets. As root, the
// test runs itself as each user through setpriv, each with a home and a runtime folder of
// their own.
#include "EndToEndSystem.h"

#include "MappedRegistry.h"
#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "platform/core/RunNamespace.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/SharedMemoryClient.h"
#include "server/protocol/SharedRecord.h"
#include "testing/OtherUser.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace EndToEnd;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kFirst = 64111, kSecond = 64112, kThird = 64113;
constexpr const char* kRole = "QUORVEL_USERS_ROLE";
constexpr const char* kShared = "QUORVEL_USERS_SHARED";
constexpr const char* kStep = "QUORVEL_USERS_STEP";
const std::string kStagedWrapper =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/VSTQuorvelClient.so";
const std::string kSelf = "--gtest_filter=TwoUsers.EachRunsTheSystemApartAndAThirdCannotTakeOrBlockTheirNames";

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Files in the shared folder mark the steps of the users.
void Mark(const std::string& name)
{
    std::ofstream(Env(kShared) + "/" + name) << getpid() << "\n";
}

bool WaitForMark(const std::string& name, int seconds = 90)
{
    return Testing::WaitUntil([&] { return fs::exists(Env(kShared) + "/" + name); }, std::chrono::seconds(seconds),
                              std::chrono::milliseconds(20));
}

uid_t OwnerOfProcess(int pid)
{
    struct stat st{};
    return stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// The objects the third user makes under every name it can guess.
std::vector<std::string> GuessedNames()
{
    std::vector<std::string> names;
    for (const std::string& stem : {std::string("QuorvelServer"), GetHostMemoryName()})
        for (const char* end : {"0", "83", "Start"})
            names.push_back(stem + end);
    names.push_back("HaldmereQuorvelClient");
    names.push_back(GetClientLockName());
    return names;
}

// Made open to everyone, locked and filled like a live registry of its own: were a user's
// system to use one, it would fail, block or talk to the third user.
bool Squat(int folder, const std::string& name)
{
    const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, off_t(sizeof(ServerData))) != 0 ||
        flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    void* block = mmap(nullptr, sizeof(ServerData), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (block == MAP_FAILED)
        return false;
    auto* registry = static_cast<ServerData*>(block);
    registry->serverProcessId = getpid();
    registry->magic = kRegistryMagic;
    return true;  // kept open and locked until the process ends
}

int MakeFolder(const std::string& path)
{
    mkdir(path.c_str(), 0777);
    chmod(path.c_str(), 0777);
    return open(path.c_str(), O_RDONLY | O_DIRECTORY);
}

// Whether this user reaches anything of the users: their objects, or any client socket.
bool ReachesTheUsers(const std::vector<std::string>& runtimes)
{
    bool reached = false;
    for (const std::string& runtime : runtimes)
        for (const std::string& name : GuessedNames()) {
            const int fd = open((runtime + "/quorvel/" + name).c_str(), O_RDWR);
            if (fd >= 0 || errno != EACCES) {
                std::printf("the third user reached %s/quorvel/%s (%s)\n", runtime.c_str(), name.c_str(),
                            fd >= 0 ? "opened" : std::strerror(errno));
                reached = true;
            }
            if (fd >= 0)
                close(fd);
        }
    int sockets = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/tmp")) {
        const std::string path = entry.path().string();
        if (path.rfind(SocketPathPrefix() + "{", 0) != 0 || entry.path().extension() != ".socket")
            continue;
        ++sockets;
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::printf("the third user connected to %s\n", path.c_str());
            reached = true;
        }
        close(fd);
    }
    std::printf("the third user tried %d client sockets\n", sockets);
    return reached || sockets == 0;
}

int RunThird()
{
    int made = 0;
    const int shm = open("/dev/shm", O_RDONLY | O_DIRECTORY);
    for (const std::string& name : GuessedNames())
        made += Squat(shm, name);
    std::vector<std::string> runtimes;
    for (uid_t user : {kFirst, kSecond}) {
        // The folders a user's names fall back to without a runtime folder, with the names in them.
        const int folder = MakeFolder("/dev/shm/quorvel-" + std::to_string(user));
        for (const std::string& name : GuessedNames())
            made += Squat(folder, name);
        close(folder);
        for (const std::string& tag : {std::string(), Platform::RunNamespace()})
            close(MakeFolder("/tmp/quorvel-helper-" + std::to_string(user) + tag));
        runtimes.push_back(Env(("QUORVEL_USERS_RUNTIME_" + std::to_string(user)).c_str()));
    }
    std::printf("the third user made %d objects\n", made);
    if (made != int(GuessedNames().size()) * 3)
        return 2;
    Mark("third.ready");
    if (!WaitForMark("first.up", 150) || !WaitForMark("second.up", 150))
        return 3;
    const bool reached = ReachesTheUsers(runtimes);
    Mark("third.tried");
    WaitForMark("stop", 150);
    return reached ? 4 : 0;
}

// The plug-in manager's work: the wrapper beside the test plug-in, and its ini entry.
std::string WrapTestPlugin(const System& system)
{
    const std::string real = system.Scratch() + "/Test Gain.so";
    const std::string wrapper = system.Scratch() + "/Test Gain (Quorvel).so";
    fs::copy_file(TEST_PLUGIN, real);
    fs::copy_file(kStagedWrapper, wrapper);
    const fs::path ini = fs::path(Testing::UserSupportFolder(system.Home())) / "QuorvelClients.ini";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::app) << "[Test Gain (Quorvel).so]\n" << real << "\n";
    return wrapper;
}

// Every process in the user's registry is the user's own, the server among them.
::testing::AssertionResult RegistryIsMine(const ServerData& registry, int server)
{
    if (AtomicLoad(registry.serverProcessId) != server || AtomicLoad(registry.magic) != kRegistryMagic)
        return ::testing::AssertionFailure() << "the registry is not my server's";
    int clients = 0;
    for (const ClientData& slot : registry.clients) {
        if (AtomicLoad(slot.id) < 0)
            continue;
        ++clients;
        const int pid = AtomicLoad(slot.processId);
        if (OwnerOfProcess(pid) != getuid())
            return ::testing::AssertionFailure() << "process " << pid << " of another user is in my registry";
    }
    if (clients == 0)
        return ::testing::AssertionFailure() << "my plug-in is not in my registry";
    return ::testing::AssertionSuccess();
}

// The first user's earlier session: the server, one client registered, a normal quit.
void RunBriefly()
{
    System system(Testing::JackServer::When::Later);
    std::unique_ptr<Program> server = system.StartServer();
    ServerData* registry = nullptr;
    ASSERT_TRUE(Testing::WaitUntil([&] { return (registry = ClientTests::MapRegistry()) != nullptr &&
                                                AtomicLoad(registry->magic) == kRegistryMagic; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(20)))
        << system.ServerLog();
    std::unique_ptr<Program> client = system.StartClient({"--name", "Brief"});
    ASSERT_NE(client->ReadUntil("initialize 1", 60), "") << client->Output() << system.ServerLog();
    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    munmap(registry, sizeof(ServerData));
}

void RunTogether(const std::string& me, const std::string& other)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    const std::string wrapper = WrapTestPlugin(system);
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server)) << system.ServerLog();
    std::unique_ptr<Program> host;
    ASSERT_TRUE(system.StartVst2Host(VST2_HOST_PROGRAM, wrapper, host));
    ASSERT_TRUE(controller->FocusFromBrowser("Test", "Pitch")) << controller->Text("left", 0) << system.ServerLog();

    // The MIDI client program the server started, with its ports on this user's JACK.
    std::unique_ptr<Process::SharedMemoryClient<MidiClientMem>> block;
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            try {
                block = std::make_unique<Process::SharedMemoryClient<MidiClientMem>>(
                    GetHostMemoryName(), kMidiClientMemId, Process::SharedMemoryClient<MidiClientMem>::Mode::ExistingOnly);
            } catch (const MemoryError&) {
                return false;
            }
            const int pid = AtomicLoad(block->Get()->midiClientPid);
            return pid > 0 && OwnerOfProcess(pid) == getuid() && System::PortsOf("MidiQuorvelClient") > 0;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50)))
        << system.ServerLog();

    Mark(me + ".up");
    ASSERT_TRUE(WaitForMark(other + ".up")) << "the other user's system did not come up";
    ASSERT_TRUE(WaitForMark("third.tried"));

    // With both running: the knob moves this user's plug-in, and the registry is this user's.
    controller->Send("encoder 2 5");
    EXPECT_NE(host->ReadUntil("automate 1", 30), "") << host->Output();
    ServerData* registry = ClientTests::MapRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_TRUE(RegistryIsMine(*registry, server->Pid()));
    munmap(registry, sizeof(ServerData));

    Mark(me + ".checked");
    EXPECT_TRUE(WaitForMark(other + ".checked")) << "the other user's checks did not end";
    EXPECT_TRUE(Quit(*host));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}

// This test program as the user, with the variables given.
std::vector<std::string> AsUser(uid_t uid, const std::vector<std::string>& variables, const std::string& self)
{
    std::vector<std::string> command = {"/usr/bin/env"};
    command.insert(command.end(), variables.begin(), variables.end());
    command.push_back(self);
    command.push_back(kSelf);
    return Testing::AsUser(uid, command);
}

// A home and a runtime folder of the user's own.
std::vector<std::string> UserVariables(const Testing::TempFolder& folder, uid_t uid, const std::string& role)
{
    const std::string base = folder / std::to_string(uid);
    for (const std::string& path : {base, base + "/home", base + "/runtime"}) {
        fs::create_directories(path);
        EXPECT_EQ(chown(path.c_str(), uid, uid), 0);
        EXPECT_EQ(chmod(path.c_str(), 0700), 0);
    }
    return {std::string(kRole) + "=" + role, "HOME=" + base + "/home", "XDG_RUNTIME_DIR=" + base + "/runtime",
            std::string(kShared) + "=" + (folder / "shared")};
}

} // namespace

TEST(TwoUsers, EachRunsTheSystemApartAndAThirdCannotTakeOrBlockTheirNames)
{
    const std::string role = Env(kRole);
    if (role == "third") {
        ASSERT_EQ(RunThird(), 0);
        return;
    }
    if (role == "first" && Env(kStep) == "brief") {
        RunBriefly();
        return;
    }
    if (role == "first" || role == "second") {
        RunTogether(role, role == "first" ? "second" : "first");
        return;
    }
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    if (std::string why; !Testing::MayRunAsOtherUser(kFirst, self, why))
        GTEST_SKIP() << why;

    Testing::TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    fs::create_directories(folder / "shared");
    ASSERT_EQ(chmod((folder / "shared").c_str(), 01777), 0);
    const std::vector<std::string> first = UserVariables(folder, kFirst, "first");
    const std::vector<std::string> second = UserVariables(folder, kSecond, "second");
    std::vector<std::string> third = UserVariables(folder, kThird, "third");
    for (uid_t user : {kFirst, kSecond})
        third.push_back("QUORVEL_USERS_RUNTIME_" + std::to_string(user) + "=" + (folder / std::to_string(user)) +
                        "/runtime");
    const auto marked = [&](const std::string& name) { return fs::exists(folder / ("shared/" + name)); };

    const pid_t squatter = Testing::StartCommand(AsUser(kThird, third, self));
    ASSERT_TRUE(Testing::WaitUntil([&] { return marked("third.ready"); }, std::chrono::seconds(20),
                                   std::chrono::milliseconds(20)))
        << "the third user made nothing";

    // The first user's earlier session, ended normally, leaves nothing in the other's way.
    std::vector<std::string> brief = first;
    brief.push_back(std::string(kStep) + "=brief");
    EXPECT_EQ(Testing::FinishCommand(Testing::StartCommand(AsUser(kFirst, brief, self)), std::chrono::seconds(90)), 0);

    const pid_t one = Testing::StartCommand(AsUser(kFirst, first, self));
    const pid_t two = Testing::StartCommand(AsUser(kSecond, second, self));
    EXPECT_EQ(Testing::FinishCommand(one, std::chrono::seconds(180)), 0) << "the first user's system";
    EXPECT_EQ(Testing::FinishCommand(two, std::chrono::seconds(30)), 0) << "the second user's system";
    std::ofstream(folder / "shared/stop") << "stop\n";
    EXPECT_EQ(Testing::FinishCommand(squatter, std::chrono::seconds(20)), 0) << "the third user reached the users' objects";
    // What the third user made outside this program's own /dev/shm.
    for (uid_t user : {kFirst, kSecond})
        for (const std::string& tag : {std::string(), Platform::RunNamespace()})
            fs::remove_all("/tmp/quorvel-helper-" + std::to_string(user) + tag);
}
