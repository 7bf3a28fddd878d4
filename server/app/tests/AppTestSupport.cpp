/*
 * Shared helpers that let each application test run against a fresh process. The test body runs in
 * a forked child whose exit status and standard error carry its outcome back to the parent. Inside
 * that child, an environment object should come first, since it sets up the temporary home and
 * root; after it the application is started, its shared blocks are read through references mapped
 * once per process, and launches are caught by a hook for as long as the recorder lives.
 */
#include "common/Folders.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/ServerData.h"
#include "server/app/tests/AppTestSupport.h"

#include "common/Preferences.h"
#include "midi/SharedMemory.h"
#include "platform/core/UserObjects.h"
#include "platform/system/Launcher.h"
#include "platform/ui/ProcessArguments.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/app/ServerMain.h"
#include "server/protocol/SharedRecord.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace AppTest {

namespace {

// The child's failures on standard error, which the parent shows when the child fails.
class FailuresToStderr : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.message());
    }
};

} // namespace

void RunInChild(const std::function<void()>& body, const std::string& stderrPattern)
{
    // An expectation that fails in the child is not recorded in the parent, so the exit status has
    // to carry it. A body that hangs is ended by SIGALRM after 60 s, which ExitedWithCode(0)
    // rejects just as it rejects status 1.
    EXPECT_EXIT(
        {
            alarm(60);
            ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), stderrPattern);
}

struct Environment::Impl {
    Testing::TempHomeAndRoot env;
};

Environment::Environment() : m_Impl(std::make_unique<Impl>())
{
    std::filesystem::create_directories(Resources());
    Preferences::ForgetLaunchStateForTesting();
}

Environment::~Environment() = default;

std::string Environment::PrefsFile() const
{
    return Testing::UserPreferencesFile(m_Impl->env.Home());
}

std::string Environment::Root() const
{
    return m_Impl->env.Root();
}

std::string Environment::Resources() const
{
    return Root() + "/Applications/QuorvelServer.app/Contents/Resources";
}

MidiClientMem& MidiClientBlock()
{
    // The static pointer is set on the first call, so later calls in the same process return the
    // same mapping and do not map again.
    static auto* block = static_cast<MidiClientMem*>(
        Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kMidiClientMemId), sizeof(MidiClientMem), false));
    return *block;
}

ServerData& Registry()
{
    static auto* registry = static_cast<ServerData*>(
        Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId), sizeof(ServerData), false));
    return *registry;
}

bool SharedBlockExists(const std::string& name)
{
    const int fd = Platform::OpenUserObject(name, false);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

QuorvelAppImpl* StartAndScan()
{
    QuorvelAppImpl* app = QuorvelAppImpl::Get();
    app->OnInit(1, nullptr);
    // EXPECT rather than ASSERT: a wait that times out marks the child as failed, yet the caller
    // still gets the application back.
    EXPECT_TRUE(Testing::WaitUntil([] { return AtomicLoad(MidiClientBlock().rescanRequest) == 1; }, kWaitWatchdog));
    return app;
}

int RunServerMain(const std::vector<std::string>& arguments)
{
    Platform::SetProcessArgumentsForTesting(arguments);
    // argv needs writable characters, so the pointers refer to these copies. The vector must not
    // change once they are taken.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    // The closing null is not counted: two arguments give three entries in argv and an argc of 2.
    argv.push_back(nullptr);
    return QuorvelServerMain(int(arguments.size()), argv.data());
}

struct LaunchRecorder::Impl {
    mutable std::mutex lock;
    std::vector<std::string> launches;
};

LaunchRecorder::LaunchRecorder(bool result) : m_Impl(std::make_unique<Impl>())
{
    // The hook captures this, so it must not outlive the recorder; the destructor replaces it with
    // an empty one. The lock covers a launch on one thread while another reads the list.
    Platform::SetLaunchHook([this, result](const std::string& program, const std::vector<std::string>& args) {
        std::string line = program;
        for (const std::string& a : args)
            line += " " + a;
        std::lock_guard<std::mutex> hold(m_Impl->lock);
        m_Impl->launches.push_back(line);
        return result;
    });
}

LaunchRecorder::~LaunchRecorder()
{
    Platform::SetLaunchHook({});
}

std::vector<std::string> LaunchRecorder::Launches() const
{
    std::lock_guard<std::mutex> hold(m_Impl->lock);
    return m_Impl->launches;
}

} // namespace AppTest
