/*
 * Checks how raised notifications reach a registered function: dropped when none is registered,
 * passed with texts that outlive the caller's, sent to the latest registration, and run on the
 * raising thread. Several tests register a function that stores its arguments in a global list,
 * which the fixture empties before each of its tests. The last test compares event values and
 * needs no registration.
 */
#include "server/notifications/NotificationWrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct Shown {
    void* context;
    int type;
    std::string title, message, detail;
    View::Event action;
};

// Stands in for the shell: keeps what it receives, as a panel queued for the main
// thread would.
std::vector<Shown> g_Shown;

void Keep(void* context, int type, std::string title, std::string message, std::string detail, View::Event action)
{
    g_Shown.push_back({context, type, std::move(title), std::move(message), std::move(detail), std::move(action)});
}

class NotificationWrapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The registration is static and outlasts a test, so each fixture test starts by clearing
        // it.
        NotificationWrapper::registerCallBack(nullptr, nullptr);
        g_Shown.clear();
    }
    // Tests register addresses of their own locals as context, which must not stay registered once
    // the test has returned.
    void TearDown() override { NotificationWrapper::registerCallBack(nullptr, nullptr); }
};

} // namespace

TEST_F(NotificationWrapperTest, ANotificationBeforeRegistrationIsDropped)
{
    NotificationWrapper::displayNotification(3, "Quorvel", "Please Connect Hardware...", "", {0, 0, "", -1});
    int delegate = 0;
    NotificationWrapper::registerCallBack(Keep, &delegate);
    // Registering afterwards does not replay the earlier notification, since the bridge keeps no
    // queue.
    EXPECT_TRUE(g_Shown.empty());
}

TEST_F(NotificationWrapperTest, TheFunctionReceivesCopiesItCanKeep)
{
    int delegate = 0;
    NotificationWrapper::registerCallBack(Keep, &delegate);
    {
        // The originals live on the heap and are freed at the end of this block, so a kept
        // reference would dangle at the checks below.
        auto title = std::make_unique<std::string>("QJ 49 | Synth");
        auto message = std::make_unique<std::string>("Cutoff selected");
        auto detail = std::make_unique<std::string>("Move or click on a control to assign it");
        auto action = std::make_unique<View::Event>(View::Event{269, 0, "Turn Learn OFF", -1});
        NotificationWrapper::displayNotification(4, *title, *message, *detail, *action);
    }  // the caller's texts and event are gone here
    ASSERT_EQ(g_Shown.size(), 1u);
    const Shown& s = g_Shown[0];
    EXPECT_EQ(s.context, &delegate);
    EXPECT_EQ(s.type, 4);
    EXPECT_EQ(s.title, "QJ 49 | Synth");
    EXPECT_EQ(s.message, "Cutoff selected");
    EXPECT_EQ(s.detail, "Move or click on a control to assign it");
    EXPECT_EQ(s.action, (View::Event{269, 0, "Turn Learn OFF", -1}));
}

TEST_F(NotificationWrapperTest, ALaterRegistrationReplacesTheEarlierOne)
{
    int first = 0, second = 0;
    NotificationWrapper::registerCallBack(Keep, &first);
    NotificationWrapper::registerCallBack(Keep, &second);
    NotificationWrapper::displayNotification(3, "a", "b", "c", {});
    ASSERT_EQ(g_Shown.size(), 1u);
    EXPECT_EQ(g_Shown[0].context, &second);
}

TEST_F(NotificationWrapperTest, TheFunctionRunsOnTheRaisingThread)
{
    // Static, so that the lambda can use it without a capture; only a lambda without captures
    // converts to the plain function pointer.
    static std::thread::id seen;
    NotificationWrapper::registerCallBack(
        [](void*, int, std::string, std::string, std::string, View::Event) { seen = std::this_thread::get_id(); },
        nullptr);
    std::thread::id raiser;
    std::thread t([&] {
        raiser = std::this_thread::get_id();
        NotificationWrapper::displayNotification(3, "Quorvel", "Adding device:", "QJ 49", {258, 2, "Show device list", -1});
    });
    // The join orders the thread's writes to both ids before the comparison.
    t.join();
    EXPECT_EQ(seen, raiser);
}

TEST(ViewEvent, TheNullValueOfAQueue)
{
    EXPECT_EQ(View::Event::Null(), (View::Event{-1, 0, "", -1}));
    EXPECT_NE(View::Event::Null(), View::Event{});
}
