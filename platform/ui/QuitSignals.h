#pragma once
// SIGINT, SIGTERM and SIGHUP as the quit command: the command runs on the main thread's
// loop, so a signal ends the application through the same road as choosing Quit. SIGHUP
// is the terminal the program was started from going away, which ends the program's
// session as surely as the other two; a program started with SIGHUP ignored (nohup)
// keeps ignoring it.
#include <functional>

namespace Platform {

// Main thread, once: from now on each SIGINT, SIGTERM or SIGHUP runs command on the main
// thread the next time its loop runs. A later call replaces the command.
void InstallQuitSignals(std::function<void()> command);

} // namespace Platform
