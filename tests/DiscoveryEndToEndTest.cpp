// The phone service on a network of the test's own, as a phone on another machine finds
// it: two network namespaces joined by a veth pair, each with a private D-Bus system bus
// and an Avahi daemon of its own; the server runs in one, the other plays the phone's
// machine. The server starts before its daemon and says once that the service is not
// published; it publishes when the daemon comes, under Avahi's alternative name while
// the other machine holds its name, and again after its daemon restarts; the other
// machine resolves it to the server's port; the simulated phone finds it by browsing and
// controls a test client; when the server ends, the service is gone. Needs root and
// network namespaces: skipped, with the reason, where either is missing.
#include "EndToEndSystem.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace EndToEnd;
namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* const kType = "_quorvel3._tcp";
const char* const kServerAddress = "192.0.2.1";  // documentation addresses: never routed
const char* const kPhoneAddress = "192.0.2.2";

// Runs a command to its end (bounded) and returns its standard output and error.
std::string Capture(const std::vector<std::string>& command, int* status = nullptr)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return "";
    std::vector<std::string> text = command;
    std::vector<char*> argv;
    for (auto& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (char buffer[4096];;) {
        pollfd fd{out[0], POLLIN, 0};
        if (pid < 0 || std::chrono::steady_clock::now() > deadline || poll(&fd, 1, 1000) < 0)
            break;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            break;
        if (n > 0)
            output.append(buffer, std::size_t(n));
    }
    close(out[0]);
    const int result = pid > 0 ? ClientTests::WaitForExit(pid, 5) : -1;
    if (status)
        *status = result;
    return output;
}

bool Runs(const std::vector<std::string>& command, std::string* output = nullptr)
{
    int status = -1;
    const std::string text = Capture(command, &status);
    if (output)
        *output = text;
    return status == 0;
}

bool Executable(const char* path)
{
    return access(path, X_OK) == 0;
}

// One machine of the test's network: a network namespace (held by a sleeping process),
// its D-Bus system bus and its Avahi daemon, which gets a /run of its own so that it
// keeps apart from any other daemon's pid file and socket.
class Machine {
public:
    Machine(System& system, std::string host, std::string interface)
        : system(system), host(std::move(host)), interface(std::move(interface)),
          bus(system.Scratch() + "/" + this->host + ".bus")
    {
        holder = system.StartProgram("/usr/bin/unshare", {"--net", "--", "/bin/sleep", "600"});
        ClientTests::WaitUntil([&] { return Namespace() != Link("/proc/self/ns/net") || !Alive(); },
                               std::chrono::seconds(5));
    }

    // Whether the machine has a network namespace of its own.
    bool Separate() const { return Alive() && !Namespace().empty() && Namespace() != Link("/proc/self/ns/net"); }
    pid_t Pid() const { return holder->Pid(); }
    std::string Host() const { return host; }

    // A command run in the machine's network, on its bus.
    std::vector<std::string> In(const std::vector<std::string>& command) const
    {
        std::vector<std::string> line{"/usr/bin/nsenter", "--net=/proc/" + std::to_string(Pid()) + "/ns/net", "--",
                                      "/usr/bin/env", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus};
        line.insert(line.end(), command.begin(), command.end());
        return line;
    }

    // A program run in the machine's network, its standard error with its output.
    std::unique_ptr<Program> Start(const std::vector<std::string>& command) const
    {
        std::vector<std::string> args{"-c", "exec \"$@\" 2>&1", "sh"};
        const std::vector<std::string> line = In(command);
        args.insert(args.end(), line.begin(), line.end());
        return system.StartProgram("/bin/sh", args);
    }

    bool Configure(const std::string& address)
    {
        return Runs(In({"/usr/sbin/ip", "link", "set", "lo", "up"})) &&
               Runs(In({"/usr/sbin/ip", "addr", "add", address + "/24", "dev", interface})) &&
               Runs(In({"/usr/sbin/ip", "link", "set", interface, "up"}));
    }

    bool StartBus()
    {
        const std::string config = system.Scratch() + "/" + host + "-bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>system</type><listen>unix:path="
                              << bus
                              << "</listen><auth>EXTERNAL</auth>\n"
                                 "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "</policy></busconfig>\n";
        busDaemon = system.StartProgram("/bin/sh", {"-c", "exec \"$@\" 2>&1", "sh", "/usr/bin/dbus-daemon",
                                                    "--config-file=" + config, "--nofork", "--print-address"});
        return busDaemon->ReadUntil("unix:", 10) != "";
    }

    // The daemon, up when it says its start-up is complete.
    bool StartAvahi()
    {
        const std::string config = system.Scratch() + "/" + host + "-avahi.conf";
        std::ofstream(config) << "[server]\nhost-name=" << host << "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                              << "allow-interfaces=" << interface << "\nenable-dbus=yes\n"
                              << "ratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
                              << "[wide-area]\nenable-wide-area=no\n"
                              << "[publish]\npublish-hinfo=no\npublish-workstation=no\n"
                              << "[reflector]\nenable-reflector=no\n";
        avahi = Start({"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c",
                       "mount -t tmpfs tmpfs /run && exec /usr/sbin/avahi-daemon --no-drop-root --no-chroot "
                       "--no-rlimits -f \"$0\"",
                       config});
        return avahi->ReadUntil("Server startup complete", 20) != "";
    }

    void StopAvahi()
    {
        if (!avahi)
            return;
        kill(avahi->Pid(), SIGTERM);
        avahi->WaitForExit(10);
        avahi.reset();
    }

    // The services of the type that this machine resolves now: "name address port" each.
    std::vector<std::string> Resolve() const
    {
        std::string output;
        Runs(In({"/usr/bin/avahi-browse", "-rpt", kType}), &output);
        std::vector<std::string> found;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, ';');)
                fields.push_back(field);
            if (fields.size() >= 9 && fields[0] == "=" && fields[2] == "IPv4")
                found.push_back(Unescape(fields[3]) + " " + fields[7] + " " + fields[8]);
        }
        return found;
    }

    ~Machine()
    {
        StopAvahi();
    }

private:
    // avahi-browse writes a name's other characters as \DDD (decimal).
    static std::string Unescape(const std::string& text)
    {
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 3 < text.size() && std::isdigit((unsigned char)text[i + 1])) {
                plain += char(std::stoi(text.substr(i + 1, 3)));
                i += 3;
            } else {
                plain += text[i];
            }
        }
        return plain;
    }
    static std::string Link(const std::string& path)
    {
        std::error_code error;
        return fs::read_symlink(path, error).string();
    }
    std::string Namespace() const { return Link("/proc/" + std::to_string(Pid()) + "/ns/net"); }
    bool Alive() const { return kill(Pid(), 0) == 0 && ClientTests::ParentOf(Pid()) == getpid(); }

    System& system;
    std::string host, interface, bus;
    std::unique_ptr<Program> holder, busDaemon, avahi;
};

bool Holds(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Why the test's network cannot be made here; "" when it can be.
std::string MissingForTheNetwork()
{
    if (geteuid() != 0)
        return "needs root: network namespaces, a veth pair and Avahi daemons of the test's own";
    for (const char* tool : {"/usr/bin/unshare", "/usr/bin/nsenter", "/usr/sbin/ip", "/usr/bin/dbus-daemon",
                             "/usr/sbin/avahi-daemon", "/usr/bin/avahi-browse", "/usr/bin/avahi-publish"})
        if (!Executable(tool))
            return std::string(tool) + " is missing (scripts/setup installs it)";
    return {};
}

// The server's machine and the phone's joined by a veth pair, each addressed and with its
// bus; "" when done, else why the network cannot be made here.
std::string JoinMachines(Machine& server, Machine& phone)
{
    if (!server.Separate() || !phone.Separate())
        return "network namespaces cannot be made here (unshare --net failed)";
    std::string why;
    if (!Runs(server.In({"/usr/sbin/ip", "link", "add", "qd0", "type", "veth", "peer", "name", "qd1", "netns",
                         std::to_string(phone.Pid())}),
              &why))
        return "a veth pair cannot be made here: " + why;
    EXPECT_TRUE(server.Configure(kServerAddress));
    EXPECT_TRUE(phone.Configure(kPhoneAddress));
    EXPECT_TRUE(server.StartBus());
    EXPECT_TRUE(phone.StartBus());
    return {};
}

} // namespace

TEST(DiscoveryEndToEnd, APhoneFindsTheServerOnTheNetworkThroughAvahi)
{
    if (const std::string missing = MissingForTheNetwork(); !missing.empty())
        GTEST_SKIP() << missing;

    // No desktop: the question about a phone answers itself.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    System system(Testing::JackServer::When::Later);
    Machine server(system, "quorvel-a", "qd0"), phone(system, "quorvel-b", "qd1");
    if (const std::string why = JoinMachines(server, phone); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_FALSE(HasFailure());

    // The other machine already offers a service under the server's name.
    ASSERT_TRUE(phone.StartAvahi());
    std::unique_ptr<Program> squatting = phone.Start({"/usr/bin/avahi-publish", "-s", server.Host(), kType, "9"});
    ASSERT_NE(squatting->ReadUntil("Established"), "") << squatting->Output();

    // No daemon yet: the server runs and says so once.
    std::unique_ptr<Program> running = system.StartServer(server.In({}));
    int port = 0;
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return (port = ServicePort(system.ServerLog())) > 0; }))
        << system.ServerLog();
    const std::string absent = "the phone service is not published: no service discovery daemon";
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return system.ServerLog().find(absent) != std::string::npos; }))
        << system.ServerLog();

    // The daemon comes: the service is published under Avahi's alternative name.
    ASSERT_TRUE(server.StartAvahi());
    const std::string renamed = server.Host() + " #2";
    ASSERT_TRUE(ClientTests::WaitUntil([&] {
        return system.ServerLog().find("phone service published as \"" + renamed + "\"") != std::string::npos;
    })) << system.ServerLog();
    EXPECT_EQ(Count(system.ServerLog(), "the phone service is not published"), 1u) << system.ServerLog();
    const std::string offered = renamed + " " + kServerAddress + " " + std::to_string(port);
    std::vector<std::string> resolved;
    EXPECT_TRUE(
        ClientTests::WaitUntil([&] { return Holds(resolved = phone.Resolve(), offered); }, std::chrono::seconds(20)))
        << "resolved: " << testing::PrintToString(resolved);

    // The other machine's service goes; the server's daemon restarts: the service comes back.
    kill(squatting->Pid(), SIGTERM);
    squatting->WaitForExit();
    server.StopAvahi();
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return Count(system.ServerLog(), "is not published") == 2; }))
        << system.ServerLog();
    ASSERT_TRUE(server.StartAvahi());
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return Count(system.ServerLog(), "phone service published as") == 2; }))
        << system.ServerLog();
    EXPECT_TRUE(
        ClientTests::WaitUntil([&] { return Holds(resolved = phone.Resolve(), offered); }, std::chrono::seconds(20)))
        << "resolved: " << testing::PrintToString(resolved);

    // A phone on the other machine finds the server and is asked about; without a desktop
    // the question answers "No" for it, and its connection ends.
    std::unique_ptr<Program> far = phone.Start({PHONE_SIM_PROGRAM, "--browse", "--name", "Far phone"});
    const std::string found = "found " + renamed + " at " + kServerAddress + " port " + std::to_string(port);
    EXPECT_EQ(far->ReadUntil("found"), found) << far->Output();
    EXPECT_NE(far->ReadUntil("closed"), "") << far->Output();
    EXPECT_NE(system.ServerLog().find(std::string("A phone at ") + kPhoneAddress + " asks to control Quorvel"),
              std::string::npos)
        << system.ServerLog();

    // A phone on the server's machine finds it by browsing too, and controls a client.
    std::unique_ptr<Program> client = system.StartClient({"--name", "Synth", "--param-names", "Cutoff,Resonance"});
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    std::unique_ptr<Program> near = server.Start({PHONE_SIM_PROGRAM, "--browse", "--name", "Test phone"});
    ASSERT_EQ(near->ReadUntil("found"), found) << near->Output();
    ASSERT_EQ(near->ReadUntil("screen default"), "screen default") << near->Output() << system.ServerLog();
    client->WriteLine("focus");
    near->WriteLine("press fx");
    ASSERT_EQ(near->ReadUntil("screen browser"), "screen browser") << near->Output();
    near->WriteLine("cell 1");
    ASSERT_EQ(near->ReadUntil("screen mapping"), "screen mapping") << near->Output();
    near->WriteLine("pad 1 100");
    EXPECT_NE(client->ReadUntil("set 0"), "") << client->Output();

    // The server ends: its service is gone from the network.
    client->WriteLine("quit");
    EXPECT_EQ(client->WaitForExit(), 0);
    kill(running->Pid(), SIGTERM);
    EXPECT_NE(near->ReadUntil("closed"), "") << near->Output();
    EXPECT_EQ(running->WaitForExit(), 0) << system.ServerLog();
    EXPECT_TRUE(
        ClientTests::WaitUntil([&] { return (resolved = phone.Resolve()).empty(); }, std::chrono::seconds(20)))
        << "resolved: " << testing::PrintToString(resolved);
}

// Two users' servers on one machine: each publishes a service of its own on a port of its
// own, the second under a name of its user's, since the machine can offer a name only once;
// the phone's machine resolves both, and each goes with its server.
TEST(DiscoveryEndToEnd, TheServersOfTwoUsersOnOneMachineEachPublishAServiceOfTheirOwn)
{
    if (const std::string missing = MissingForTheNetwork(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!Executable("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs setpriv to act as another user";
    // A user the system knows by name, as the bus needs to admit a user.
    constexpr uid_t kOther = 65534;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    System system(Testing::JackServer::When::Later), other(Testing::JackServer::When::Later);
    Machine server(system, "quorvel-a", "qd0"), phone(system, "quorvel-b", "qd1");
    if (const std::string why = JoinMachines(server, phone); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(server.StartAvahi());
    ASSERT_TRUE(phone.StartAvahi());

    // The other user reaches the machine's bus and the system's root; its home and its
    // runtime folder are its own.
    for (const System* each : {&system, &other})
        fs::permissions(fs::path(each->Home()).parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                                  fs::perms::group_exec | fs::perms::others_read |
                                                                  fs::perms::others_exec);
    const std::string runtime = other.Scratch() + "/runtime";
    fs::create_directories(runtime);
    for (const std::string& path : {other.Home(), runtime}) {
        ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    }

    std::unique_ptr<Program> first = system.StartServer(server.In({}));
    ASSERT_TRUE(ClientTests::WaitUntil([&] {
        return system.ServerLog().find("phone service published as \"" + server.Host() + "\"") != std::string::npos;
    })) << system.ServerLog();
    const std::string uid = std::to_string(kOther);
    std::unique_ptr<Program> second = other.StartServer(
        server.In({"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "--", "/usr/bin/env",
                   "XDG_RUNTIME_DIR=" + runtime}));
    const std::string own = server.Host() + " (nobody)";
    ASSERT_TRUE(ClientTests::WaitUntil([&] {
        return other.ServerLog().find("phone service published as \"" + own + "\"") != std::string::npos;
    })) << other.ServerLog();

    const int firstPort = ServicePort(system.ServerLog()), secondPort = ServicePort(other.ServerLog());
    EXPECT_NE(firstPort, secondPort);
    std::vector<std::string> resolved;
    EXPECT_TRUE(ClientTests::WaitUntil(
        [&] {
            resolved = phone.Resolve();
            return Holds(resolved, server.Host() + " " + kServerAddress + " " + std::to_string(firstPort)) &&
                   Holds(resolved, own + " " + kServerAddress + " " + std::to_string(secondPort));
        },
        std::chrono::seconds(20)))
        << "resolved: " << testing::PrintToString(resolved);

    kill(second->Pid(), SIGTERM);
    EXPECT_EQ(second->WaitForExit(), 0) << other.ServerLog();
    kill(first->Pid(), SIGTERM);
    EXPECT_EQ(first->WaitForExit(), 0) << system.ServerLog();
    EXPECT_TRUE(
        ClientTests::WaitUntil([&] { return (resolved = phone.Resolve()).empty(); }, std::chrono::seconds(20)))
        << "resolved: " << testing::PrintToString(resolved);
}
