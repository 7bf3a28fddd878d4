#include "platform/midi/JackUnregisterGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Platform::JackUnregisterGate;
using namespace std::chrono_literals;

// A notification thread that brings the graph-order callback whenever it is nudged, and
// tells whether it is inside it.
class NotificationThread {
public:
    explicit NotificationThread(JackUnregisterGate& gate)
        : m_Thread([this, &gate] {
              while (!m_Stop) {
                  if (m_Nudged.exchange(false)) {
                      m_InCallback = true;
                      gate.Hold();
                      m_InCallback = false;
                  }
                  std::this_thread::sleep_for(1ms);
              }
          })
    {
    }
    ~NotificationThread()
    {
        m_Stop = true;
        m_Thread.join();
    }

    void Nudge() { m_Nudged = true; }
    bool InCallback() const { return m_InCallback; }

private:
    std::atomic<bool> m_Stop{false}, m_Nudged{false}, m_InCallback{false};
    std::thread m_Thread;
};

TEST(JackUnregisterGate, ActsWhileTheNotificationThreadIsInTheCallbackAndLetsItGoSoon)
{
    JackUnregisterGate gate;
    NotificationThread notifications(gate);
    for (int round = 0; round < 20; ++round) {
        bool heldWhileActing = false;
        EXPECT_TRUE(gate.Run([&] { notifications.Nudge(); }, [&] { heldWhileActing = notifications.InCallback(); },
                             5s, [] { return false; }));
        EXPECT_TRUE(heldWhileActing) << "round " << round;
    }

    // An act that waits long (our request behind a notification the server wants answered)
    // lets the thread go after a few milliseconds, not at its end.
    bool letGo = false;
    gate.Run([&] { notifications.Nudge(); },
             [&] {
                 const auto until = std::chrono::steady_clock::now() + 5s;
                 while (notifications.InCallback() && std::chrono::steady_clock::now() < until)
                     std::this_thread::sleep_for(1ms);
                 letGo = !notifications.InCallback();
             },
             5s, [] { return false; });
    EXPECT_TRUE(letGo);
}

TEST(JackUnregisterGate, WithoutTheCallbackItActsAfterTheWaitOrOnceTheServerWent)
{
    JackUnregisterGate gate;
    int nudges = 0, acts = 0;
    EXPECT_FALSE(gate.Run([&] { ++nudges; }, [&] { ++acts; }, 350ms, [] { return false; }));
    EXPECT_EQ(acts, 1);
    EXPECT_GE(nudges, 2) << "a nudge with nothing after it is made again";

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(gate.Run([] {}, [&] { ++acts; }, 10s, [] { return true; }));
    EXPECT_EQ(acts, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    gate.Hold();  // nobody waits: returns at once
}

} // namespace
