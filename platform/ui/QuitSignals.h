#pragma once
// SIGINT and SIGTERM as the quit command: the command runs on the main thread's loop,
// so a signal ends the application through the same road as choosing Quit.
#include <functional>

namespace Platform {

// Main thread, once: from now on each SIGINT or SIGTERM runs command on the main thread
// the next time its loop runs. A later call replaces the command.
void InstallQuitSignals(std::function<void()> command);

} // namespace Platform
