// The phone app over the network, each part in a process of its own: the real server,
// the simulated phone and the test client program. The phone is accepted after the
// question naming its address, names itself, opens the client from its browser, shows
// the client's names on its displays, moves a parameter, and hears the server shut down.
// A phone that keeps reconnecting costs the controller's knobs no latency.
#include "EndToEndSystem.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name", "Synth", "--param-names", "Cutoff,Resonance,Drive,Mix"};

// A phone on this machine that connects, stays 50 ms and goes, again and again while it
// is on, until the object goes.
class ReconnectingPhone {
public:
    explicit ReconnectingPhone(int port) : m_Thread([this, port] { Run(port); }) {}
    ~ReconnectingPhone()
    {
        m_Stop = true;
        m_Thread.join();
    }
    int Connections() const { return m_Connections; }
    void SetOn(bool on) { m_On = on; }

private:
    void Run(int port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (!m_Stop) {
            if (!m_On) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
                ++m_Connections;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (fd >= 0)
                close(fd);
        }
    }

    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_On{true};
    std::atomic<int> m_Connections{0};
    std::thread m_Thread;
};

// The 99th percentile of the times, in milliseconds.
double P99(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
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
    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_NE(phone->ReadUntil("shutdown"), "") << phone->Output();
    EXPECT_NE(phone->ReadUntil("closed"), "") << phone->Output();
    EXPECT_EQ(phone->WaitForExit(), 0);
}

// The knob's latency (a pot moved on the controller until the client's "set") with a
// phone that reconnects every 50 ms from this machine: the phone is let in once, comes
// back a few times freely, and from then on is let in ever more rarely; each time it
// comes and goes the devices are rescanned, which must not hold the knob up. The
// sweeps with and without the phone take turns, so that the load of the rest of the
// machine weighs on both alike; the knob's 99th percentile beside the phone stays within
// 5 ms of the one without it. A timing measure: the sanitizer build's times say nothing
// about the release build's, so only the release build runs it.
TEST(PhoneEndToEnd, APhoneThatReconnectsEvery50MsLeavesTheKnobsLatencyAlone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a timing measure: the release build runs it";
#endif
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    int port = 0;
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return (port = ServicePort(system.ServerLog())) > 0; }));
    std::unique_ptr<Program> client = system.StartClient(
        {"--name", "Synth", "--param-names", "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release,Pan"});
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff"));
    // The pots' row; the pot takes the parameter up once it moves past its value.
    controller->Send("select 83");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Pan"));
    client->WriteLine("param 8 0.50");
    ASSERT_TRUE(controller->WaitForText("left", 1, "0.50"));
    controller->Send("pot 1 20");
    controller->Send("pot 1 90");
    ASSERT_NE(client->ReadUntil("set 8"), "") << client->Output();

    // The pot swept down and up, one move at a time: each time until the client has it.
    int position = 90, direction = -1;
    const auto sweep = [&](int moves) {
        std::vector<double> ms;
        for (int i = 0; i < moves; ++i) {
            if (position + direction < 0 || position + direction > 127)
                direction = -direction;
            position += direction;
            const auto start = std::chrono::steady_clock::now();
            controller->Send("pot 1 " + std::to_string(position));
            if (client->ReadUntil("set 8") == "")
                break;
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        return ms;
    };
    ReconnectingPhone phone(port);
    // Past the question and the free comebacks: from here on the phone mostly comes too soon.
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return phone.Connections() >= 30; }));
    // Short turns, so that a burst of load elsewhere falls on both sides alike. Another
    // round when the first misses: on a shared machine the 99th percentile of one round
    // moves by more than 5 ms without any phone, while a phone that costs the knob
    // misses every round.
    constexpr int kMoves = 500, kTurn = 10, kRounds = 3;
    double p99Alone = 0.0, p99Beside = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> alone, beside;
        for (int turn = 0; turn < 2 * kMoves / kTurn; ++turn) {
            const bool on = turn % 2 == 1;
            phone.SetOn(on);
            const std::vector<double> ms = sweep(kTurn);
            ASSERT_EQ(ms.size(), std::size_t(kTurn)) << "round " << round << ", turn " << turn << "\n"
                                                     << client->Output() << system.ServerLog();
            std::vector<double>& side = on ? beside : alone;
            side.insert(side.end(), ms.begin(), ms.end());
        }
        p99Alone = P99(alone);
        p99Beside = P99(beside);
        std::printf("knob p99: alone %.2f ms, beside a reconnecting phone %.2f ms\n", p99Alone, p99Beside);
        if (p99Beside <= p99Alone + 5.0)
            break;
    }
    EXPECT_LE(p99Beside, p99Alone + 5.0) << "after " << phone.Connections() << " connections";

    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}
