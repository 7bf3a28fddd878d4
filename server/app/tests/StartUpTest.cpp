// Start-up and shut-down of the application, each in a process of its own.
#include "server/protocol/QueueInfo.h"
#include "common/Folders.h"
#include "common/PluginConfig.h"
#include "midi/FileSystem.h"
#include "midi/SharedMemory.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/ServerData.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/app/tests/AppTestSupport.h"

#include "midi/Errors.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AppleEvents.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/SystemVersion.h"
#include "platform/core/UserObjects.h"
#include "server/core/ServerThread.h"
#include "Preferences/QuorvelDelegate.h"
#include "shell/ShellBridge.h"
#include "testing/FilePermissions.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace AppTest;

namespace {

const std::string kControlMapMessage =
    "Quorvel does not currently support direct loading of *.quorvel files.  Instead, use the \"Load...\" and "
    "\"Save...\" options in the File menu, or simply save your session - then Quorvel will save your wrapped "
    "plug-in Control Maps for you.";

// Turns the alerts taken into "title: message" lines. The gate test calls this once per round and
// expects a single line each time, so taking the alerts has to empty the list.
std::vector<std::string> Messages()
{
    std::vector<std::string> messages;
    for (const Platform::AlertRequest& alert : Platform::TakeShownAlerts())
        messages.push_back(alert.title + ": " + alert.message);
    return messages;
}

// The quit command, behind whatever start-up posts to the main thread.
void QuitSoon()
{
    Platform::PostToMainThread([] { QuitEventLoop(); });
}

} // namespace

TEST(StartUp, SystemsBefore10_4AreRefusedWithTheGateMessage)
{
    RunInChild([] {
        Environment env;
        // The versions are in the system's hexadecimal form, 0x1039 for 10.3.9. 0x103F is the
        // highest value below 0x1040, which is 10.4, so the pair tests the gate right up to its
        // edge.
        for (long version : {0x1039L, 0x103FL}) {
            Platform::SetSystemVersionForTesting(0, version);
            EXPECT_EQ(RunServerMain({"QuorvelServer"}), 0);
            EXPECT_EQ(Messages(), std::vector<std::string>{"Quorvel: Quorvel requires Mac OS X 10.4 or later."});
            EXPECT_FALSE(SharedBlockExists(Process::SharedBlockName(GetHostMemoryName(), kRegistryId))) << "nothing was started";
            EXPECT_FALSE(std::filesystem::exists(env.PrefsFile()));
            // Not handled means that no re-open handler was installed; after a full start the same
            // event gives 0.
            EXPECT_EQ(Platform::DispatchAppleEvent(Platform::kCoreEventClass, Platform::kAEReopenApplication),
                      Platform::errAEEventNotHandled);
        }
    });
}

TEST(StartUp, ASystemVersionThatCannotBeReadLetsTheServerRun)
{
    RunInChild([] {
        Environment env;
        Testing::FakeClock clock;
        // The nonzero first value says that the read failed, and the version that goes with it is
        // 0. Compared by itself, 0 would lie below 0x1040 and the start would be refused, so the
        // error has to count first.
        Platform::SetSystemVersionForTesting(-5551, 0);
        QuitSoon();
        EXPECT_EQ(RunServerMain({"QuorvelServer"}), 0);
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(std::filesystem::exists(env.PrefsFile())) << "ran and exited in order";
        EXPECT_EQ(Platform::DispatchAppleEvent(Platform::kCoreEventClass, Platform::kAEReopenApplication), 0)
            << "the re-open handler is installed and does nothing";
    });
}

// The wrapper of Audio Units goes into the user's Components folder when the user wraps
// one; a start, with its scan of the installed plug-ins, makes nothing there.
TEST(StartUp, AFirstStartLeavesNoAudioUnitFolderInTheHome)
{
    RunInChild([] {
        Environment env;
        Testing::FakeClock clock;
        const std::string component = std::string(QUORVEL_TEST_STAGE_ROOT) +
                                      "/Applications/QuorvelServer.app/Contents/Resources/AUQuorvelClient.bundle";
        // Puts the staged bundle among the test's resources. With nothing there to install, the
        // missing folder at the end would prove nothing.
        ASSERT_TRUE(CopyFileOrDir(component, env.Resources() + "/AUQuorvelClient.bundle"));
        QuitSoon();
        EXPECT_EQ(RunServerMain({"QuorvelServer"}), 0);
        ASSERT_NE(QuorvelDelegate::Get(), nullptr) << "the preferences' pages scanned the plug-ins";
        EXPECT_TRUE(std::filesystem::exists(env.PrefsFile())) << "ran and exited in order";
        // Looks for Library itself, not just for Components below it, so that a partly created
        // path fails too.
        EXPECT_FALSE(std::filesystem::exists(std::string(getenv("HOME")) + "/Library"));
    });
}

TEST(StartUp, AControlMapAsFirstArgumentIsRefusedWithAMessageAndTheServerRuns)
{
    struct Case {
        const char* argument;
        // Whether the refusal is shown. The extension counts in capitals and with a path in front,
        // as in "Song.QUORVEL" and "/tmp/a b/Piano.quorvel", but only at the very end:
        // "Piano.quorvel.bak" passes without a message.
        bool message;
    } cases[] = {{"Song.QUORVEL", true}, {"/tmp/a b/Piano.quorvel", true}, {"-setup", false},
                 {"Piano", false}, {"Piano.quorvel.bak", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        RunInChild([&c] {
            Environment env;
            Testing::FakeClock clock;
            QuitSoon();
            EXPECT_EQ(RunServerMain({"QuorvelServer", c.argument}), 0);
            const auto expected =
                c.message ? std::vector<std::string>{"Quorvel: " + kControlMapMessage} : std::vector<std::string>{};
            EXPECT_EQ(Messages(), expected);
            EXPECT_TRUE(std::filesystem::exists(env.PrefsFile()));
        });
    }
}

TEST(StartUp, SharedMemoryThatCannotBeCreatedEndsTheServerWithItsMessage)
{
    const std::string blocker = Platform::UserObjectPath(Process::SharedBlockName(GetHostMemoryName(), kMidiClientMemId));
    RunInChild([&] {
        Environment env;
        // A folder under the block's name: the block cannot be made.
        ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
        // No quit is posted: start-up has to give up by itself, and one that carried on would stay
        // in the event loop.
        EXPECT_EQ(RunServerMain({"QuorvelServer"}), 0);
        rmdir(blocker.c_str());
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{
                      "Quorvel: Quorvel was unable to create shared memory, probably because all the available "
                      "segments are already in use. Please try closing applications, or if that fails restart your "
                      "computer.\n\nSorry for the inconvenience!"});
        EXPECT_EQ(QuorvelDelegate::Get(), nullptr) << "no event loop";
        EXPECT_FALSE(std::filesystem::exists(env.PrefsFile())) << "no OnExit";
        EXPECT_FALSE(SharedBlockExists(Process::SharedBlockName(GetHostMemoryName(), kRegistryId))) << "the registry made before went with it";
    });
    // Usually finds nothing, because the child has removed the folder already. It matters when the
    // child ended before its own rmdir, since a folder left there would keep later tests from
    // making the block.
    rmdir(blocker.c_str());
}

TEST(StartUp, AFailedMainThreadCommandIsReportedAndTheServerKeepsRunning)
{
    RunInChild([] {
        Environment env;
        Testing::FakeClock clock;
        bool ranOn = false;
        // The first command throws, and the second can run only if the loop outlives the
        // exception. The quit sits in the second, and ranOn stays false if that is not reached.
        Platform::PostToMainThread([] { throw GeneralError("the menu broke"); });
        Platform::PostToMainThread([&ranOn] {
            // A wait of 0 only asks: false means that the server thread is still running, hence
            // the negation.
            ranOn = !QuorvelAppImpl::Get()->GetServerThread().WaitUntilEnded(0);
            QuitEventLoop();
        });
        EXPECT_EQ(RunServerMain({"QuorvelServer"}), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Quorvel: Quorvel was unable to carry out your "
                                                       "request.\n\nThe error was: the menu broke\n\nSorry for the "
                                                       "inconvenience!"});
        EXPECT_TRUE(ranOn) << "the server thread served on after the failure";
        EXPECT_EQ(MidiClientBlock().magic, 0u) << "the quit ran the shut-down";
    });
}

TEST(StartUp, AReadOnlyPreferencesFolderAndAnOrphanedWrapperLeaveTheServerRunning)
{
    RunInChild(
        [] {
            Environment env;
            Testing::FakeClock clock;
            const std::string ini = GetVSTWrapperIniFile();
            std::filesystem::create_directories(GetDirectory(ini));
            // Makes the orphan: the entry names Gone.so as the wrapped plug-in, which is not
            // created, while the wrapper file is. The entry has to be written before its folder
            // loses the write permission.
            CreatePluginConfig(ini)->SetPluginData(false, "Gone (Quorvel).so", GetUserVSTDirectory() + "/Gone.so");
            std::ofstream(GetUserVSTDirectory() + "/Gone (Quorvel).so") << "wrapper";
            const std::string prefs = GetDirectory(env.PrefsFile());
            std::filesystem::create_directories(prefs);
            for (const std::string& folder : {prefs, GetDirectory(ini)})
                ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
            // Created after the set-up's own writes and alive until the lambda ends, so it covers
            // the run and the checks.
            const Testing::HonourFilePermissions asAUser;

            QuitSoon();
            EXPECT_EQ(RunServerMain({"QuorvelServer"}), 0);
            for (const std::string& message : Messages())
                EXPECT_EQ(message.find("needs to close"), std::string::npos) << message;
            EXPECT_NE(QuorvelDelegate::Get(), nullptr) << "the main menu loaded";
            // The preferences file, elsewhere the sign of an orderly exit, cannot be written here,
            // so the cleared block takes its place.
            EXPECT_EQ(MidiClientBlock().magic, 0u) << "the quit ran the shut-down";
            EXPECT_FALSE(std::filesystem::exists(env.PrefsFile()));
            EXPECT_TRUE(CreatePluginConfig(ini)->FindPluginData(false, "Gone (Quorvel).so"))
                << "the entry waits for a folder that can be written";
        },
        "preferences not saved: unable to write file: ");
}

TEST(ShutDown, OnExitRunsOnceAndItsStepsSurviveAnUnwritablePreferencesFile)
{
    RunInChild(
        [] {
            Environment env;
            Testing::FakeClock clock;
            QuorvelAppImpl* app = QuorvelAppImpl::Get();
            app->OnInit(1, nullptr);
            ASSERT_TRUE(Testing::WaitUntil([] { return MidiClientBlock().rescanRequest == 1; }, kWaitWatchdog))
                << "the first scan ran";
            // A folder in the file's place cannot be replaced.
            std::filesystem::create_directories(env.PrefsFile());
            app->OnExit();
            // The steps that have to be done although the save failed: the block is cleared, a
            // save is requested in it and the server thread has ended.
            EXPECT_EQ(MidiClientBlock().magic, 0u);
            EXPECT_EQ(MidiClientBlock().saveRequest, 1);
            EXPECT_TRUE(app->GetServerThread().WaitUntilEnded(0));

            // Clears the way so that another save could succeed. If the second OnExit did the work
            // again, a file would appear here.
            std::filesystem::remove(env.PrefsFile());
            app->OnExit();
            EXPECT_FALSE(std::filesystem::exists(env.PrefsFile())) << "the second OnExit did nothing";
        },
        "QuorvelServer: preferences not saved: unable to write file: .*Quorvel Server Preferences");
}

TEST(ShutDown, AtProcessExitTheRegistryIsMarkedLostAndBothBlocksAreRemoved)
{
    RunInChild([] {
        Environment env;
        // Two pipes make the processes take turns: ready tells the test that the server is
        // initialised, and go lets the server shut down once the test has mapped the registry.
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        char byte = 0;
        const pid_t server = fork();
        if (server == 0) {
            // Set in the child, because fork does not pass on a pending alarm. It also ends a
            // server left waiting: the server holds its own copy of go[1], so its read sees no end
            // of file if the test dies.
            alarm(30);
            Testing::FakeClock clock;
            QuorvelAppImpl* app = QuorvelAppImpl::Get();
            app->OnInit(1, nullptr);
            [[maybe_unused]] auto w = write(ready[1], &byte, 1);
            [[maybe_unused]] auto r = read(go[0], &byte, 1);
            app->OnExit();
            // exit rather than _exit: static destructors and exit handlers have to run for the
            // clean-up under test.
            std::exit(0);
        }
        // Only the server writes ready and reads go: a server that dies ends the wait.
        close(ready[1]);
        close(go[0]);
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        ServerData& registry = Registry();  // mapped while the server lives, as a client has it
        EXPECT_EQ(registry.magic, kRegistryMagic);
        ASSERT_EQ(write(go[1], &byte, 1), 1);
        int status = -1;
        ASSERT_EQ(waitpid(server, &status, 0), server);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The mapping stays readable after the block's name is removed, so a client still attached
        // can see the lost mark.
        EXPECT_EQ(registry.magic, kRegistryLost);
        EXPECT_FALSE(SharedBlockExists(Process::SharedBlockName(GetHostMemoryName(), kRegistryId)));
        EXPECT_FALSE(SharedBlockExists(Process::SharedBlockName(GetHostMemoryName(), kMidiClientMemId)));
    });
}
