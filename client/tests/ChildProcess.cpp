/*
 * Runs test bodies in forked children and cleans up the processes they leave behind. RunInChild
 * turns the child's test failures into an exit status, which the parent polls for and reports as
 * its own failure. WaitForExit does the same bounded wait for a process the caller already has,
 * and AdoptedServer makes orphaned descendants children of this process so that they can be waited
 * for.
 */
#include "ChildProcess.h"

#include "testing/ThreadReport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ClientTests {

using Clock = std::chrono::steady_clock;

constexpr int kParentGraceSeconds = 15;

void RunInChild(const std::function<void()>& body, int watchdogSeconds)
{
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        // The parent reports and ends a child that hangs; this ends one whose parent did not.
        alarm(unsigned(watchdogSeconds + kParentGraceSeconds));
        try {
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "uncaught exception in the child: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "uncaught exception in the child";
        }
        std::fflush(nullptr);
        // Exiting here keeps the child from returning into the parent's remaining tests; std::exit
        // still runs the exit handlers.
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (!WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(watchdogSeconds))) {
        Testing::ReportThreads(child, "the child");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "the child hung for " << watchdogSeconds << " s and was killed; its threads are above";
    }
    if (WIFSIGNALED(status))
        FAIL() << "the child died of signal " << WTERMSIG(status)
               << (WTERMSIG(status) == SIGALRM ? " (its watchdog: it hung)" : "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child failed (exit status " << WEXITSTATUS(status) << "); its output is above";
}

int ParentOf(int process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold spaces, so start after its ')'.
    const auto close = line.rfind(')');
    // For "42 (a) b) S 7" the last ')' leaves " S 7", so the parent is 7; an unreadable file gives
    // an empty line and ends here.
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 1));
    char state;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}

std::string TestName(std::string text)
{
    // The cast matters because isalnum is undefined for negative char values.
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

int WaitForExit(pid_t process, int watchdogSeconds, const std::function<void()>& meanwhile)
{
    int status = 0;
    const bool ended = WaitUntil(
        [&] {
            if (meanwhile)
                meanwhile();
            return waitpid(process, &status, WNOHANG) == process;
        },
        std::chrono::seconds(watchdogSeconds));
    // This is the raw wait status, to be read with WIFEXITED and WEXITSTATUS: on Linux an exit
    // code of 1 arrives as 256.
    if (ended)
        return status;
    kill(process, SIGKILL);
    waitpid(process, &status, 0);
    return -1;
}

AdoptedServer::AdoptedServer()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

AdoptedServer::~AdoptedServer()
{
    namespace fs = std::filesystem;
    std::vector<pid_t> children;
    std::error_code error;
    // The kernel lists children per thread, so each thread's list is read. They are gathered
    // before the first kill, since reaping changes the lists.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    for (const pid_t child : children) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

} // namespace ClientTests
