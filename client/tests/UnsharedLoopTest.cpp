// A program that does not share its run loops with the library (as no host outside this
// system does): the library's sockets are then served by Update on the thread that
// created the connection. This program runs no loop of its own on that thread.
#include "ChildProcess.h"
#include "FakeServer.h"
#include "RecordingClient.h"
#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(UnsharedLoop, UpdateOnTheCreatingThreadServesTheConnectionsSockets)
{
    ClientTests::RunInChild([] {
        setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
        ClientTests::FakeServer server;
        ClientTests::RecordingClient client;
        QuorvelConnectionStatus status;
        Quorvel::Connection* connection = Quorvel::Connect(&client, &status);
        ASSERT_EQ(status, QUORVEL_CONNECTED);
        ASSERT_TRUE(connection->Initialize());
        const int id = server.Clients().at(0);
        ASSERT_TRUE(server.Send(id, ParamRequest{1, 0.5f, 1}));
        EXPECT_TRUE(ClientTests::WaitUntil([&] {
            connection->Update();
            return !client.Sets().empty();
        }));
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return !server.Received<ParamEvent>(id).empty(); }));
        Quorvel::Disconnect(connection);
    });
}
