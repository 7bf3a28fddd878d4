#include "testing/JackServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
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
    jack_client_close(probe);
    return true;
}

} // namespace

JackServer::JackServer(int periodFrames) : m_Name(UniqueName())
{
    if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
        m_HadDefault = true;
        m_OldDefault = old;
    }
    setenv("JACK_DEFAULT_SERVER", m_Name.c_str(), 1);

    // JACK allows only a few servers on a machine at once: while other test runs hold
    // them, a new one ends at once ("Too many servers already active"), so it is tried
    // again until one comes up or the watchdog ends the wait.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        if (!Spawn(periodFrames))
            return;
        if (WaitUntilAccepting(deadline)) {
            m_Running = true;
            return;
        }
        Stop();
        // Seldom: each failed start also touches JACK's machine-wide registry.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::fprintf(stderr, "JackServer: jackd %s did not accept clients within 60 s\n", m_Name.c_str());
}

bool JackServer::Spawn(int periodFrames)
{
    const std::string period = std::to_string(periodFrames);
    // Synchronous (-S): a cycle ends when every client has run, so a client that runs late
    // under a sanitizer delays the cycle instead of losing what it passes on. No
    // real-time scheduling (-r): test machines seldom grant it.
    std::vector<const char*> args = {"jackd", "-S", "-r", "-n", m_Name.c_str(), "-d", "dummy",
                                     "-r", "48000", "-p", period.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&m_Pid, "jackd", &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "JackServer: cannot start jackd (install jackd2)\n");
        m_Pid = -1;
        return false;
    }
    return true;
}

bool JackServer::WaitUntilAccepting(Clock::time_point deadline)
{
    // The server's socket appears when it listens; then one client proves it.
    const std::string socket = "/dev/shm/jack_" + m_Name + "_" + std::to_string(getuid()) + "_0";
    while (Clock::now() < deadline) {
        if (Exited(m_Pid)) {
            m_Pid = -1;  // reaped: nothing left to stop
            return false;
        }
        std::error_code ec;
        if (std::filesystem::exists(socket, ec) && AcceptsClients())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

JackServer::~JackServer()
{
    Stop();
    if (m_HadDefault)
        setenv("JACK_DEFAULT_SERVER", m_OldDefault.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}

void JackServer::Stop()
{
    m_Running = false;
    if (m_Pid <= 0)
        return;
    kill(m_Pid, SIGTERM);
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
}

} // namespace Testing
