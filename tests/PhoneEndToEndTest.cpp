// The phone app over the network, each part in a process of its own: the real server,
// the simulated phone and the test client program. The phone is accepted after the
// question naming its address, names itself, opens the client from its browser, shows
// the client's names on its displays, moves a parameter, and hears the server shut down.
#include "EndToEndSystem.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name", "Synth", "--param-names", "Cutoff,Resonance,Drive,Mix"};

// The port of the phone service from the server's log; 0 before it is there.
int ServicePort(const std::string& log)
{
    const std::string marker = "\"_quorvel3._tcp\" on port ";
    const std::size_t at = log.find(marker);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + marker.size());
}

// The value of a "set <index> <value>" line.
float SetValue(const std::string& line)
{
    std::istringstream words(line);
    std::string set;
    int index = 0;
    float value = -1.0f;
    words >> set >> index >> value;
    return value;
}

} // namespace

TEST(PhoneEndToEnd, APhoneOnTheNetworkControlsAClient)
{
    // The phone needs no MIDI service: without a JACK server the server runs on without ports.
    System system;
    std::unique_ptr<Program> server = system.StartServer();
    int port = 0;
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return (port = ServicePort(system.ServerLog())) > 0; }))
        << system.ServerLog();

    std::unique_ptr<Program> client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();

    // The user is asked about the new address (the headless message box answers "Yes").
    std::unique_ptr<Program> phone =
        system.StartProgram(PHONE_SIM_PROGRAM, {"--port", std::to_string(port), "--name", "Test phone"});
    ASSERT_EQ(phone->ReadUntil("connected"), "connected") << phone->Output();
    ASSERT_EQ(phone->ReadUntil("screen default"), "screen default") << phone->Output() << system.ServerLog();
    EXPECT_NE(system.ServerLog().find("A phone at 127.0.0.1 asks to control Quorvel"), std::string::npos)
        << system.ServerLog();
    EXPECT_TRUE(ClientTests::WaitUntil([&] {
        return system.ServerLog().find("the phone \"Network: 127.0.0.1\" is named \"Test phone\"") != std::string::npos;
    })) << system.ServerLog();

    // The client's editor opens (the phone does not follow focus by itself); the phone opens
    // the client from its browser, and the client's names reach its displays.
    client->WriteLine("focus");
    phone->WriteLine("press fx");
    ASSERT_EQ(phone->ReadUntil("screen browser"), "screen browser") << phone->Output() << system.ServerLog();
    ASSERT_NE(phone->ReadUntil("led 2 1"), "") << "the first cell holds the client";
    phone->WriteLine("cell 1");
    ASSERT_EQ(phone->ReadUntil("screen mapping"), "screen mapping") << phone->Output();
    ASSERT_NE(phone->ReadUntil("display 3 0 |Synth"), "") << phone->Output();
    const std::string shown = phone->Output().substr(phone->Output().find("screen mapping"));
    EXPECT_NE(shown.find("display 1 0 |Cutoff"), std::string::npos) << shown;
    EXPECT_NE(shown.find("display 2 0 |Res"), std::string::npos) << shown;
    EXPECT_NE(shown.find("display 0 0 | Drive     Mix"), std::string::npos) << shown;

    // The first touch pad moves the first parameter.
    phone->WriteLine("pad 1 100");
    const std::string moved = client->ReadUntil("set 0");
    ASSERT_NE(moved, "") << client->Output();
    EXPECT_NEAR(SetValue(moved), 100.0f / 127.0f, 0.01f);

    // Shut-down: the phone is told, then the connection ends.
    client->WriteLine("quit");
    EXPECT_EQ(client->WaitForExit(), 0);
    kill(server->Pid(), SIGTERM);
    EXPECT_NE(phone->ReadUntil("shutdown"), "") << phone->Output();
    EXPECT_NE(phone->ReadUntil("closed"), "") << phone->Output();
    EXPECT_EQ(phone->WaitForExit(), 0);
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
}
