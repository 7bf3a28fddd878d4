#include "platform/security/ServiceManagement.h"

#include "platform/core/RunNamespace.h"
#include "platform/core/RuntimeFolder.h"
#include "platform/core/SystemRoot.h"
#include "platform/folders/FolderLookup.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace Platform {
namespace {

constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kStopWait = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr std::size_t kMaxSocketPath = 103;
// The longest label and ending a socket in the folder has to have room for.
constexpr std::size_t kSocketNameRoom = 48;

// A process that runs, not one that ended and waits to be reaped.
bool IsRunning(pid_t pid)
{
    if (pid <= 1 || kill(pid, 0) != 0)
        return errno == EPERM;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pid of the running tool of the label, when its pid file names one whose command
// line is that tool's: a stale file never names someone else's process.
pid_t RunningTool(const std::string& label)
{
    long pid = 0;
    std::istringstream(ReadText(HelperToolPidFile(label))) >> pid;
    if (pid <= 1 || !IsRunning(pid_t(pid)))
        return 0;
    const std::string line = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
    const std::size_t first = line.find('\0');
    if (first == std::string::npos || line.compare(first + 1, label.size() + 1, label + '\0') != 0)
        return 0;
    return pid_t(pid);
}

// Asks the tool to end and waits for it; a tool that will not end is killed.
bool StopTool(pid_t pid)
{
    if (kill(pid, SIGTERM) != 0)
        return errno == ESRCH;
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (IsRunning(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

bool Answers(const std::string& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        close(fd);
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Starts the tool in a session of its own, so that it leaves no zombie; it is told the
// caller's pid and ends with the caller. The tool's pid, or 0.
pid_t Spawn(const std::string& tool, const std::string& label)
{
    const std::string owner = std::to_string(getpid());
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return 0;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return 0;
    }
    if (child == 0) {
        setsid();
        const pid_t tool_pid = fork();
        if (tool_pid == 0) {
            const char* argv[] = {tool.c_str(), label.c_str(), owner.c_str(), nullptr};
            execv(tool.c_str(), const_cast<char* const*>(argv));
            _exit(127);
        }
        const ssize_t written = write(channel[1], &tool_pid, sizeof tool_pid);
        _exit(written == sizeof tool_pid ? 0 : 1);
    }
    close(channel[1]);
    pid_t started = 0;
    if (read(channel[0], &started, sizeof started) != sizeof started)
        started = 0;
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return started > 0 ? started : 0;
}

} // namespace

std::string HelperToolFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        const std::string folder = std::string(runtime) + "/quorvel-helper" + RunNamespace();
        if (folder.size() + kSocketNameRoom <= kMaxSocketPath)
            return folder;
    }
    return "/tmp/quorvel-helper-" + std::to_string(getuid()) + RunNamespace();
}

bool MakeHelperToolFolder(std::string* error)
{
    const std::string folder = HelperToolFolder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot make the helper's socket folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (IsPrivateFolder(folder))
        return true;
    if (error)
        *error = "the helper's socket folder " + folder +
                 " belongs to another user or others may enter it; remove it, or log in so that "
                 "XDG_RUNTIME_DIR is set";
    return false;
}

std::string HelperToolIdentity(const std::string& toolFile)
{
    struct stat st{};
    if (stat(toolFile.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec) + "\n" + HomeFolder() + "\n" + SystemRoot() + "\n";
}

std::string HelperToolIdentityFile(const std::string& label)
{
    return HelperToolFolder() + "/" + label + ".id";
}

std::string HelperToolPidFile(const std::string& label)
{
    return HelperToolFolder() + "/" + label + ".pid";
}

std::string HelperToolSocket(const std::string& label)
{
    return HelperToolFolder() + "/" + label + ".socket";
}

bool SMJobBless(const std::string& bundlePath, const std::string& label, AuthorizationRef auth, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (auth == nullptr)
        return fail("no authorization");
    std::string why;
    if (!MakeHelperToolFolder(&why))
        return fail(why);
    const std::string socketPath = HelperToolSocket(label);
    const std::string tool = bundlePath + "/Contents/Library/LaunchServices/" + label;
    if (access(tool.c_str(), X_OK) != 0)
        return fail("the helper tool " + tool + " is missing");
    const std::string identity = HelperToolIdentity(tool);
    const bool ours = !identity.empty() && ReadText(HelperToolIdentityFile(label)) == identity;
    if (ours && Answers(socketPath))
        return true;
    // Gone, or another build's, home's or root's: ours takes its place.
    if (const pid_t other = RunningTool(label))
        StopTool(other);
    const pid_t started = Spawn(tool, label);
    if (started == 0)
        return fail(std::string("cannot start the helper tool: ") + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (IsPrivateFolder(HelperToolFolder()) && ReadText(HelperToolIdentityFile(label)) == identity &&
            Answers(socketPath))
            return true;
        if (!IsRunning(started))
            return fail("the helper tool " + tool + " ended at its start");
        std::this_thread::sleep_for(kPoll);
    }
    return fail("the helper tool did not answer");
}

bool SMJobRemove(const std::string& label, AuthorizationRef auth, std::string* error)
{
    if (auth == nullptr) {
        if (error)
            *error = "no authorization";
        return false;
    }
    if (!IsPrivateFolder(HelperToolFolder()))
        return true;  // never started, or not ours to stop
    const pid_t pid = RunningTool(label);
    if (pid == 0 || StopTool(pid))
        return true;
    if (error)
        *error = "the helper tool did not end";
    return false;
}

} // namespace Platform
