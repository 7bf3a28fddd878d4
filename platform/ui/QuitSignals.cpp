#include "platform/ui/QuitSignals.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace Platform {
namespace {

int g_WakeFds[2] = {-1, -1};
std::shared_ptr<std::function<void()>> g_Command;

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] auto n = write(g_WakeFds[1], &byte, 1);
    errno = saved;
}

void OnWake()
{
    char bytes[64];
    bool any = false;
    while (read(g_WakeFds[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && g_Command && *g_Command)
        (*g_Command)();
}

} // namespace

void InstallQuitSignals(std::function<void()> command)
{
    g_Command = std::make_shared<std::function<void()>>(std::move(command));
    if (g_WakeFds[0] >= 0)
        return;
    if (pipe2(g_WakeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_WakeFds[0] = g_WakeFds[1] = -1;
        return;
    }
    MainRunLoop().AddFdSource(g_WakeFds[0], OnWake);
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Started with SIGHUP ignored (nohup): the user asked to outlive the terminal.
    struct sigaction hangUp{};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
}

} // namespace Platform
