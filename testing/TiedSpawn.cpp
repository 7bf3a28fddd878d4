#include "testing/TiedSpawn.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Testing {

void TiedSpawn::Dup(int from, int to)
{
    m_Actions.push_back({to, from, {}, 0});
}

void TiedSpawn::Open(int to, const std::string& path, int flags)
{
    m_Actions.push_back({to, -1, path, flags});
}

pid_t TiedSpawn::Start(char* const argv[], char* const envp[]) const
{
    // The child reports a failed exec through this pipe; a successful one closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    char* const* environment = envp ? envp : environ;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0)
        RunChild(argv, environment, parent, report[1]);
    close(report[1]);
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        errno = error;
        return -1;
    }
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == sizeof error) {
        waitpid(child, nullptr, 0);
        errno = error;
        return -1;
    }
    return child;
}

// Between fork and exec only calls that are safe in the child of a threaded process: no
// allocation, no locks.
void TiedSpawn::RunChild(char* const argv[], char* const envp[], pid_t parent, int report) const
{
    auto fail = [report] {
        const int error = errno;
        [[maybe_unused]] ssize_t n = write(report, &error, sizeof error);
        _exit(127);
    };
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        fail();
    // The parent may have ended before the line above.
    if (getppid() != parent)
        _exit(127);
    // The program starts as from a terminal, whatever the test runner ignores (nohup):
    // a test may hang up on it.
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    if (sigaction(SIGHUP, &standard, nullptr) != 0)
        fail();
    for (const Action& action : m_Actions) {
        const int from = action.from >= 0 ? action.from : open(action.path.c_str(), action.flags, 0600);
        if (from < 0)
            fail();
        // dup2 onto itself keeps close-on-exec, which the descriptor must lose.
        if (from == action.to ? fcntl(from, F_SETFD, 0) != 0 : dup2(from, action.to) < 0)
            fail();
        if (action.from < 0 && from != action.to)
            close(from);
    }
    execvpe(argv[0], argv, envp);
    fail();
}

} // namespace Testing
