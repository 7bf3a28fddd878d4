#include "platform/security/ServiceManagement.h"

#include "platform/core/RunNamespace.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

namespace Platform {
namespace {

constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(10);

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

// Starts the tool in a session of its own, so that it outlives the caller and leaves no zombie.
bool Spawn(const std::string& tool, const std::string& label)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            const char* argv[] = {tool.c_str(), label.c_str(), nullptr};
            execv(tool.c_str(), const_cast<char* const*>(argv));
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace

std::string HelperToolFolder()
{
    return "/tmp/quorvel-helper-" + std::to_string(getuid()) + RunNamespace();
}

std::string HelperToolSocket(const std::string& label)
{
    return HelperToolFolder() + "/" + label + ".socket";
}

bool HelperToolFolderIsPrivate(const std::string& folder)
{
    struct stat st{};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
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
    const std::string socketPath = HelperToolSocket(label);
    if (HelperToolFolderIsPrivate(HelperToolFolder()) && Answers(socketPath))
        return true;
    const std::string tool = bundlePath + "/Contents/Library/LaunchServices/" + label;
    if (access(tool.c_str(), X_OK) != 0)
        return fail("the helper tool " + tool + " is missing");
    if (!Spawn(tool, label))
        return fail(std::string("cannot start the helper tool: ") + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (HelperToolFolderIsPrivate(HelperToolFolder()) && Answers(socketPath))
            return true;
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
    const std::string folder = HelperToolFolder();
    if (!HelperToolFolderIsPrivate(folder))
        return true;  // never started, or not ours to stop
    std::ifstream in(folder + "/" + label + ".pid");
    long pid = 0;
    if (!(in >> pid) || pid <= 1)
        return true;
    if (kill(pid_t(pid), SIGTERM) != 0)
        return errno == ESRCH;
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (kill(pid_t(pid), 0) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error)
                *error = "the helper tool did not end";
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

} // namespace Platform
