#include "Program.h"

#include "ChildProcess.h"

#include "testing/TiedSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace ClientTests {

Program::Program(const std::string& path, const std::vector<std::string>& args, const std::string& home,
                 const std::string& root)
{
    std::vector<std::string> env{"HOME=" + home};
    if (!root.empty())
        env.push_back("QUORVEL_ROOT=" + root);
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "QUORVEL_ROOT=", 13) != 0)
            env.push_back(*e);
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return;
    // Tied to the test: a test program that crashes or is killed leaves nothing running.
    Testing::TiedSpawn spawn;
    spawn.Dup(in[0], 0);
    spawn.Dup(out[1], 1);
    m_Pid = spawn.Start(argv.data(), envp.data());
    close(in[0]);
    close(out[1]);
    m_In = in[1];
    m_Out = out[0];
}

Program::~Program()
{
    if (m_In >= 0)
        close(m_In);
    if (m_Pid > 0 && !m_Reaped) {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    if (m_Out >= 0)
        close(m_Out);
}

void Program::WriteLine(const std::string& line)
{
    TakeIn();
    const std::string text = line + "\n";
    // A program that has ended must fail the test on what it printed, not end the test's
    // process with SIGPIPE. The signal is held back for this write alone: the programs the
    // test starts keep the default.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    if (write(m_In, text.data(), text.size()) < 0 && errno == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec none{};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool Program::NextLine(std::string& line, int watchdogSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
    for (;;) {
        const auto end = m_Pending.find('\n');
        if (end != std::string::npos) {
            line = m_Pending.substr(0, end);
            m_Pending.erase(0, end + 1);
            m_Output += line + "\n";
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd polled{m_Out, POLLIN, 0};
        if (left.count() <= 0 || poll(&polled, 1, int(left.count())) <= 0)
            return false;
        char buffer[1024];
        const ssize_t count = read(m_Out, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        m_Pending.append(buffer, std::size_t(count));
    }
}

void Program::TakeIn()
{
    pollfd polled{m_Out, POLLIN, 0};
    char buffer[4096];
    while (m_Out >= 0 && poll(&polled, 1, 0) > 0 && (polled.revents & POLLIN)) {
        const ssize_t count = read(m_Out, buffer, sizeof buffer);
        if (count <= 0)
            return;
        m_Pending.append(buffer, std::size_t(count));
    }
}

std::string Program::ReadUntil(const std::string& prefix, int watchdogSeconds)
{
    std::string line;
    while (NextLine(line, watchdogSeconds))
        if (line.rfind(prefix, 0) == 0)
            return line;
    return {};
}

int Program::WaitForExit(int watchdogSeconds)
{
    const int status = ClientTests::WaitForExit(m_Pid, watchdogSeconds, [this] { TakeIn(); });
    m_Reaped = true;
    return status;
}

} // namespace ClientTests
