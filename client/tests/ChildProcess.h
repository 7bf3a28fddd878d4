#pragma once
// Multi-process helpers. The client library keeps one registry connection per process,
// so every case that registers runs in a child process of its own.
#include "testing/WaitUntil.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace ClientTests {

// Runs body in a forked child under a watchdog: a child that hangs is killed and fails
// the test, as do its own test failures, an exception, or a non-zero exit (a leak
// report among them).
void RunInChild(const std::function<void()>& body, int watchdogSeconds = 30);

// The parent of a process, from /proc; 0 when it cannot be read.
int ParentOf(int process);

// A text made fit to name a test case: every character but letters and digits becomes '_'.
std::string TestName(std::string text);

using Testing::WaitUntil;

// Waits for the process to end, calling meanwhile (when given) at each look; its exit
// status, or -1 when it is still running after the watchdog's seconds (it is then killed).
int WaitForExit(pid_t process, int watchdogSeconds = 30, const std::function<void()>& meanwhile = {});

// A server that a client launches is orphaned on purpose; while this lives, the process
// adopts such orphans, so that the case can reap the server it stops, and at its end it
// kills and reaps every child still running, however the case ends: a server left
// running would hold the test's output open and keep the run waiting.
class AdoptedServer {
public:
    AdoptedServer();
    ~AdoptedServer();
    AdoptedServer(const AdoptedServer&) = delete;
    AdoptedServer& operator=(const AdoptedServer&) = delete;
};

} // namespace ClientTests
