#include "testing/OtherUser.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace Testing {

std::vector<std::string> AsUser(uid_t uid, const std::vector<std::string>& command)
{
    std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                     "--regid=" + std::to_string(uid), "--clear-groups", "--"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

bool MayRunAsOtherUser(uid_t uid, const std::string& path, std::string& why)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        why = "needs root and setpriv to act as other users";
        return false;
    }
    if (FinishCommand(StartCommand(AsUser(uid, {"/usr/bin/test", "-x", path})), std::chrono::seconds(10)) != 0) {
        why = path + " is out of other users' reach";
        return false;
    }
    return true;
}

pid_t StartCommand(const std::vector<std::string>& command)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

int FinishCommand(pid_t child, std::chrono::seconds limit)
{
    if (child <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace Testing
