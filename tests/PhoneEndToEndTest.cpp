// The phone app over the network, each part in a process of its own: the real server,
// the simulated phone and the test client program. The phone is accepted after the
// question naming its address, names itself, opens the client from its browser, shows
// the client's names on its displays, moves a parameter, and hears the server shut down.
// A phone that keeps reconnecting costs the controller's knobs no latency. On a desktop,
// phones at other addresses are asked about one at a time, a question goes with its
// connection, Return answers "No", and SIGTERM ends the server with a question open.
#include "EndToEndSystem.h"

#include "ChildProcess.h"
#include "testing/TcpPeer.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// How often the server's log names a question about the address.
int Questions(const System& system, const std::string& address)
{
    const std::string log = system.ServerLog();
    const std::string asked = "A phone at " + address + " asks";
    int count = 0;
    for (std::size_t at = log.find(asked); at != std::string::npos; at = log.find(asked, at + 1))
        ++count;
    return count;
}

// The question windows shown now.
int QuestionWindows(Testing::XServer& x)
{
    const std::vector<std::string> titles = x.ShownTitles();
    return int(std::count(titles.begin(), titles.end(), "Quorvel"));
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
    std::unique_ptr<Program> client = system.StartClient(PotSweep::kSweepClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff"));
    PotSweep sweep(*controller, *client);
    ASSERT_TRUE(sweep.Start());
    ReconnectingPhone phone(port);
    // Past the question and the free comebacks: from here on the phone mostly comes too soon.
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return phone.Connections() >= 30; }));
    const auto switchTo = [&](bool on) {
        phone.SetOn(on);
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(sweep.Compare(switchTo, "alone", "beside a reconnecting phone", 500, 10, 3, 5.0))
        << "after " << phone.Connections() << " connections\n"
        << system.ServerLog();

    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(controller->Quit());
}

TEST(PhoneEndToEnd, QuestionsComeOneAtATimeAndGoWithTheirConnections)
{
    // Phones at addresses of their own, not this machine's: a network of the test's own
    // whose loopback also holds documentation addresses.
    if (unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "no network namespace of the test's own: " << std::strerror(errno);
    ASSERT_EQ(std::system("/usr/sbin/ip link set lo up && for n in 2 3 4; do /usr/sbin/ip addr add 192.0.2.$n/32 dev lo "
                          "|| exit 1; done"),
              0);
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    System system(Testing::JackServer::When::Later);
    std::unique_ptr<Program> server = system.StartServer();
    int port = 0;
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return (port = ServicePort(system.ServerLog())) > 0; }))
        << system.ServerLog();

    // Every look at the screen counts the question windows.
    int most = 0;
    const auto windows = [&] {
        const int now = QuestionWindows(x);
        most = std::max(most, now);
        return now;
    };
    Testing::TcpPeer first(port, "192.0.2.2");
    ASSERT_TRUE(first.Connected());
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return Questions(system, "192.0.2.2") == 1; })) << system.ServerLog();
    const unsigned long firstQuestion = x.WaitForWindow("Quorvel");
    ASSERT_NE(firstQuestion, 0ul);

    // Another phone waits its turn; the first goes, and its question with it.
    Testing::TcpPeer second(port, "192.0.2.3");
    ASSERT_TRUE(second.Connected());
    first.Close();
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return windows() <= 1 && !x.IsMapped(firstQuestion); }))
        << "the question of the phone that went stays";
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return windows() == 1 && Questions(system, "192.0.2.3") == 1; }))
        << system.ServerLog();

    // Return, with the question taking the keyboard: "No", and the phone is sent away;
    // then the next one in line is asked.
    Testing::TcpPeer third(port, "192.0.2.4");
    ASSERT_TRUE(third.Connected());
    unsigned long question = 0;
    ASSERT_TRUE(ClientTests::WaitUntil([&] {
        windows();
        question = x.WaitForWindow("Quorvel", 100);
        return question != 0 && question != firstQuestion && x.HasFocus(question);
    })) << "the question never took the keyboard";
    x.Tap(XK_Return);
    EXPECT_TRUE(second.ClosedByOtherSide(10000)) << system.ServerLog();
    ASSERT_TRUE(ClientTests::WaitUntil([&] { return Questions(system, "192.0.2.4") == 1 && windows() == 1; }))
        << system.ServerLog();
    EXPECT_EQ(most, 1) << "one question at a time";

    // SIGTERM while the last question waits for its answer: the server ends (one that
    // waited for the answer never would; the sanitizer build's end may take seconds).
    kill(server->Pid(), SIGTERM);
    EXPECT_EQ(server->WaitForExit(30), 0) << system.ServerLog();
    EXPECT_TRUE(third.ClosedByOtherSide(10000));
}
