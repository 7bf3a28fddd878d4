#include "platform/core/RunLoop.h"
#include "platform/ui/AppleEvents.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/ProcessArguments.h"
#include "platform/ui/QuitSignals.h"
#include "platform/ui/SystemVersion.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <thread>
#include <vector>

using namespace Platform;

TEST(ApplicationEventLoop, CallsPostedFromOtherThreadsRunOnTheMainThreadInOrder)
{
    std::vector<int> order;
    bool allOnMain = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            PostToMainThread([&, i] {
                order.push_back(i);
                allOnMain = allOnMain && IsMainThread();
            });
        QuitApplicationEventLoop();
    });
    poster.join();
    RunApplicationEventLoop();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnMain);
}

TEST(ApplicationEventLoop, AQuitFromAnotherThreadEndsTheRunningLoop)
{
    std::thread quitter;
    PostToMainThread([&] { quitter = std::thread([] { QuitApplicationEventLoop(); }); });
    RunApplicationEventLoop();
    quitter.join();
}

TEST(ApplicationEventLoop, ASecondQuitDoesNotEndTheNextRun)
{
    QuitApplicationEventLoop();
    QuitApplicationEventLoop();
    RunApplicationEventLoop();
    // Had the second quit counted, this run would end before the posted call.
    bool ran = false;
    PostToMainThread([&] {
        ran = true;
        QuitApplicationEventLoop();
    });
    RunApplicationEventLoop();
    EXPECT_TRUE(ran);
}

TEST(QuitSignals, SigtermAndSigintRunTheQuitCommandOnTheMainThread)
{
    int commands = 0;
    bool onMain = false;
    InstallQuitSignals([&] {
        ++commands;
        onMain = IsMainThread();
        QuitApplicationEventLoop();
    });
    for (int signal : {SIGTERM, SIGINT}) {
        std::thread([signal] { kill(getpid(), signal); }).join();
        RunApplicationEventLoop();
    }
    EXPECT_EQ(commands, 2);
    EXPECT_TRUE(onMain);
    InstallQuitSignals({});
}

TEST(SystemVersion, ASupportedVersionUnlessATestSaysOtherwise)
{
    long version = 0;
    EXPECT_EQ(GetSystemVersion(version), 0);
    EXPECT_GE(version, 0x1040);
    SetSystemVersionForTesting(0, 0x1039);
    EXPECT_EQ(GetSystemVersion(version), 0);
    EXPECT_EQ(version, 0x1039);
    SetSystemVersionForTesting(-5551, 0);
    version = 7;
    EXPECT_EQ(GetSystemVersion(version), -5551);
    EXPECT_EQ(version, 7);
    ResetSystemVersionForTesting();
    EXPECT_EQ(GetSystemVersion(version), 0);
    EXPECT_EQ(version, kReportedSystemVersion);
}

namespace {

long g_SeenRefcon = 0;
std::uint32_t g_SeenId = 0;

int Handler(const AppleEvent* event, AppleEvent*, long refcon)
{
    g_SeenRefcon = refcon;
    g_SeenId = event->eventID;
    return 0;
}

} // namespace

TEST(AppleEvents, AnEventReachesItsInstalledHandler)
{
    EXPECT_EQ(DispatchAppleEvent(kCoreEventClass, 0x71756974), errAEEventNotHandled);
    ASSERT_EQ(AEInstallEventHandler(kCoreEventClass, kAEReopenApplication, Handler, 42, false), 0);
    EXPECT_EQ(DispatchAppleEvent(kCoreEventClass, kAEReopenApplication), 0);
    EXPECT_EQ(g_SeenRefcon, 42);
    EXPECT_EQ(g_SeenId, kAEReopenApplication);
}

TEST(ProcessArguments, TheCommandLineOfThisProcessUnlessATestSetsOne)
{
    const auto arguments = ProcessArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("platform_ui"), std::string::npos) << arguments[0];
    SetProcessArgumentsForTesting({"QuorvelServer", "-setup"});
    EXPECT_EQ(ProcessArguments(), (std::vector<std::string>{"QuorvelServer", "-setup"}));
}
