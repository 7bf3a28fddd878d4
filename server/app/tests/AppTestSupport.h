#pragma once
// Helpers of the application tests. The application is a process-wide singleton that
// maps the fixed shared-memory names, so every test runs its body in a child process
// of its own, with a temporary home and system root.
#include "platform/ui/Alert.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/ServerData.h"
#include "testing/FakeClock.h"
#include "testing/WaitUntil.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QuorvelAppImpl;

namespace AppTest {

// Runs body in a forked child (with a 60 s watchdog) and expects it to end with status
// 0 and with standard error matching stderrPattern.
void RunInChild(const std::function<void()>& body, const std::string& stderrPattern = "");

// HOME and QUORVEL_ROOT for the child, with the server bundle's folders in the root.
class Environment {
public:
    Environment();
    ~Environment();
    std::string PrefsFile() const;
    std::string Resources() const;
    std::string Root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

// How long the waits here give another thread or process: well within the watchdog of
// the test's child process.
constexpr std::chrono::seconds kWaitWatchdog{10};

// The blocks as another process maps them.
MidiClientMem& MidiClientBlock();
ServerData& Registry();
bool SharedBlockExists(const std::string& name);

// The application started (OnInit), once its first device scan has raised the rescan request.
QuorvelAppImpl* StartAndScan();

// QuorvelServerMain with these arguments (argv[0] first).
int RunServerMain(const std::vector<std::string>& arguments);

// Records launches and links instead of starting anything.
class LaunchRecorder {
public:
    explicit LaunchRecorder(bool result = true);
    ~LaunchRecorder();
    // Each as program, then its arguments joined by spaces.
    std::vector<std::string> Launches() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

// A test clock that reports every sleep: sleeps pass at once.
class ObservedClock : public Testing::FakeClock {
public:
    std::function<void(int ms)> onSleep;  // runs on the sleeping thread
    void SleepMs(int ms) override
    {
        FakeClock::SleepMs(ms);
        if (onSleep)
            onSleep(ms);
    }
};

} // namespace AppTest
