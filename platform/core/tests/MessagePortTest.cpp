/*
 * Checks that a message sent to a named port from another thread waits until the loop of the
 * port's own thread runs, and is handled there. Destroying the port frees the sender from it:
 * later sends fail.
 */
#include "platform/core/MessagePort.h"
#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;

TEST(MessagePort, MessagesFromAnotherThreadArriveOnThePortsLoop)
{
    const auto self = std::this_thread::get_id();
    int got = -1;
    auto port = LocalMessagePort::Create("test.port", [&](std::int32_t id, const std::vector<std::uint8_t>& data) {
        EXPECT_EQ(std::this_thread::get_id(), self);
        EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2}));
        got = id;
    });
    ASSERT_TRUE(port);
    EXPECT_FALSE(LocalMessagePort::Create("test.port", {})) << "a name is taken once";

    // The join puts the send before the checks, so a got of -1 shows a message that waits, not one
    // still to be sent.
    std::thread([] { EXPECT_TRUE(SendToLocalPort("test.port", 67, {1, 2})); }).join();
    EXPECT_EQ(got, -1) << "nothing runs on the sender's thread";
    EXPECT_TRUE(RunLoop::Current().RunOnce(0));
    EXPECT_EQ(got, 67);
}

TEST(MessagePort, AGonePortTakesNoMessagesAndDropsPendingOnes)
{
    int calls = 0;
    auto port = LocalMessagePort::Create("test.gone", [&](std::int32_t, const std::vector<std::uint8_t>&) { ++calls; });
    EXPECT_TRUE(SendToLocalPort("test.gone", 1));
    // The message was accepted and is still pending here.
    port.reset();
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(SendToLocalPort("test.gone", 1));
}
