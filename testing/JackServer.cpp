#include "testing/JackServer.h"

#include "testing/TempFolder.h"
#include "testing/TiedSpawn.h"

#include "platform/midi/JackLibraryThreads.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace Testing {
namespace {

using Clock = std::chrono::steady_clock;

// How long a server may take to accept its first client. A few tenths of a second on a
// quiet machine; far longer on one busy with sanitizer builds.
constexpr int kStartSeconds = 20;

std::string UniqueName()
{
    static std::atomic<int> counter{0};
    return "quorvel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool Exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// A client that opens and closes: the server answers.
bool AcceptsClients()
{
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("quorvel-probe", JackNoStartServer, &status);
    if (!probe)
        return false;
    // A probe that JACK does not let close is left to the end of the test program.
    return Platform::JackLibraryThreads::CloseClientWithin(probe, false, 10000);
}

std::string SocketOf(const std::string& name)
{
    // A server that every user may reach (JACK2's promiscuous mode) has one socket for all.
    if (std::getenv("JACK_PROMISCUOUS_SERVER") != nullptr)
        return "/dev/shm/jack_" + name + "_0";
    return "/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0";
}

// JACK keeps eight server entries per machine and frees the entry of a server that was
// killed only for a new server of the same name. Test servers have names of their own,
// so killed ones fill the table until no server starts ("Too many servers already
// active"). The names of test servers in the table that listen no more can be taken
// again: the new server then frees the dead one's entry.
std::vector<std::string> DeadTestServerNames()
{
    std::vector<std::string> names;
    const std::string table = ReadFile("/dev/shm/jack-shm-registry");
    const std::string prefix = "jack-" + std::to_string(getuid()) + ":quorvel-test-";
    for (std::size_t at = table.find(prefix); at != std::string::npos; at = table.find(prefix, at + 1)) {
        const std::size_t start = at + prefix.size() - std::string("quorvel-test-").size();
        const std::size_t end = table.find(':', start);
        if (end == std::string::npos || end - start > 64)
            continue;
        const std::string name = table.substr(start, end - start);
        std::error_code ec;
        if (!std::filesystem::exists(SocketOf(name), ec))
            names.push_back(name);
    }
    return names;
}

} // namespace

std::string JackServer::Kind()
{
    // Chosen where the program gets its libjack: PipeWire's, by pw-jack's library path.
    const char* kind = std::getenv("QUORVEL_TEST_JACK");
    const char* libraries = std::getenv("LD_LIBRARY_PATH");
    const bool pipewire = (kind && std::string(kind) == "pipewire") ||
                          (libraries && std::string(libraries).find("pipewire-0.3/jack") != std::string::npos);
    return pipewire ? "pipewire" : "jackd";
}

int JackServer::s_Objects = 0;

JackServer::JackServer(int periodFrames, When when) : m_PeriodFrames(periodFrames)
{
    ++s_Objects;
    if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
        m_HadDefault = true;
        m_OldDefault = old;
    }
    if (Kind() == "pipewire") {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            m_HadRuntimeDir = true;
            m_OldRuntimeDir = old;
        }
        m_Name = UniqueName();
        m_RuntimeDir = "/tmp/" + m_Name;
        std::error_code ec;
        std::filesystem::create_directories(m_RuntimeDir, ec);
        std::filesystem::permissions(m_RuntimeDir, std::filesystem::perms::owner_all, ec);
        setenv("XDG_RUNTIME_DIR", m_RuntimeDir.c_str(), 1);
        // The "default" metadata, where JACK's metadata lives, is made by a desktop's
        // session manager; without one, by a drop-in of the server's configuration.
        std::filesystem::create_directories(m_RuntimeDir + "/config/pipewire/pipewire.conf.d", ec);
        std::FILE* dropIn = std::fopen((m_RuntimeDir + "/config/pipewire/pipewire.conf.d/metadata.conf").c_str(), "w");
        if (dropIn) {
            std::fputs("context.objects = [ { factory = metadata args = { metadata.name = default } } ]\n", dropIn);
            std::fclose(dropIn);
        }
        setenv("JACK_DEFAULT_SERVER", m_Name.c_str(), 1);
        if (when == When::Now && !Start(m_Name))
            std::fprintf(stderr, "JackServer: no pipewire accepted clients within %d s\n", kStartSeconds);
        return;
    }
    std::vector<std::string> names{UniqueName()};
    for (const std::string& dead : DeadTestServerNames())
        names.push_back(dead);
    if (when == When::Later) {
        m_Name = names[0];
        setenv("JACK_DEFAULT_SERVER", m_Name.c_str(), 1);
        return;
    }
    for (const std::string& name : names) {
        if (Start(name) || m_Pid == -2)
            return;
        // One that came up but took no client in time gets one more go, as a fresh server.
        if (m_TimedOut) {
            std::fprintf(stderr, "JackServer: jackd %s accepted no clients within %d s; starting another\n",
                         name.c_str(), kStartSeconds);
            if (Start(UniqueName()))
                return;
            break;
        }
    }
    std::fprintf(stderr, "JackServer: no jackd accepted clients within %d s\n", kStartSeconds);
}

bool JackServer::Start()
{
    return m_Running || Start(m_Name);
}

bool JackServer::Start(const std::string& name)
{
    m_Name = name;
    m_TimedOut = false;
    setenv("JACK_DEFAULT_SERVER", m_Name.c_str(), 1);
    const std::string period = std::to_string(m_PeriodFrames);
    const bool pipewire = !m_RuntimeDir.empty();
    // Synchronous (-S): a cycle ends when every client has run, so a client that runs late
    // under a sanitizer delays the cycle instead of losing what it passes on. No
    // real-time scheduling (-r): test machines seldom grant it.
    std::vector<const char*> args = {"jackd", "-S", "-r", "-n", m_Name.c_str(), "-d", "dummy",
                                     "-r", "48000", "-p", period.c_str(), nullptr};
    // PipeWire with its own libraries, not the test's; its socket is "pipewire-0" of the
    // private runtime folder, where PipeWire's JACK looks whatever the server's name.
    std::vector<std::string> environment;
    if (pipewire) {
        args = {"pipewire", nullptr};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0 && std::string(*e).rfind("LD_PRELOAD=", 0) != 0 &&
                std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
                environment.emplace_back(*e);
        environment.push_back("XDG_CONFIG_HOME=" + m_RuntimeDir + "/config");
    }
    std::vector<char*> env;
    for (std::string& e : environment)
        env.push_back(e.data());
    env.push_back(nullptr);
    // Tied to the test: a test program that crashes or is killed leaves no server running.
    TiedSpawn spawn;
    spawn.Open(STDOUT_FILENO, "/dev/null", O_WRONLY);
    spawn.Open(STDERR_FILENO, "/dev/null", O_WRONLY);
    m_Pid = spawn.Start(const_cast<char* const*>(args.data()), pipewire ? env.data() : nullptr);
    if (m_Pid < 0) {
        std::fprintf(stderr, "JackServer: cannot start %s (install %s)\n", args[0], pipewire ? "pipewire" : "jackd2");
        m_Pid = -2;  // no other name helps
        return false;
    }
    // The server's socket appears when it listens; then one client proves it. A server
    // that finds no room in JACK's table ends at once.
    const std::string socket = pipewire ? m_RuntimeDir + "/pipewire-0" : SocketOf(m_Name);
    const auto deadline = Clock::now() + std::chrono::seconds(kStartSeconds);
    while (Clock::now() < deadline) {
        if (Exited(m_Pid)) {
            m_Pid = -1;  // reaped: nothing left to stop
            return false;
        }
        std::error_code ec;
        if (std::filesystem::exists(socket, ec) && AcceptsClients()) {
            m_Running = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    m_TimedOut = true;
    return false;
}

JackServer::~JackServer()
{
    --s_Objects;
    Stop();
    if (m_HadDefault)
        setenv("JACK_DEFAULT_SERVER", m_OldDefault.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
    if (!m_RuntimeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_RuntimeDir, ec);
        if (m_HadRuntimeDir)
            setenv("XDG_RUNTIME_DIR", m_OldRuntimeDir.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
}

bool JackServer::FreshMetadataStore()
{
    // Set where the program mounted a /dev/shm of its own: elsewhere the store is that of
    // every JACK program of the user, a running system's too.
    if (s_Objects > 0 || std::getenv("QUORVEL_TEST_OWN_SHM") == nullptr)
        return false;
    std::error_code ec;
    return std::filesystem::remove_all("/dev/shm/jack_db-" + std::to_string(getuid()), ec) > 0;
}

void JackServer::Stop()
{
    End(SIGTERM);
}

void JackServer::Kill()
{
    End(SIGKILL);
}

void JackServer::End(int signal)
{
    m_Running = false;
    if (m_Pid <= 0) {
        m_Pid = -1;
        return;
    }
    kill(m_Pid, signal);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool exited = false;
    while (!(exited = Exited(m_Pid)) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!exited) {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    m_Pid = -1;
    // A server that did not stop in order leaves its socket and semaphores behind.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const std::string file = entry.path().filename().string();
        if (file.find("_" + m_Name + "_") != std::string::npos)
            std::filesystem::remove(entry.path(), ec);
    }
    if (!m_RuntimeDir.empty())
        for (const char* left : {"", ".lock", "-manager", "-manager.lock"})
            std::filesystem::remove(m_RuntimeDir + "/pipewire-0" + left, ec);
}

} // namespace Testing
