// The grid controller in the whole system, each part in a process of its own on a
// private JACK server: the simulated grid, the real server and the test client program.
// The server asks the grid for its mode and takes it over, the pads set the focused
// client's parameters and their LEDs follow the parameters, the User-and-View switch
// hands the grid to its own mode and back, and unplugging the grid removes the device.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name", "Drums", "--param-names", "Kick,Snare,Hat,Clap"};

// What is left of a stretch of time, in whole seconds for the programs' watchdogs. Each
// wait of the test gets at most what is left of the test's time, so that whatever hangs
// fails the test with the programs' report well before ctest's timeout ends it without one.
class TimeLeft {
public:
    explicit TimeLeft(int seconds) : end(MonotonicNanos() + std::uint64_t(seconds) * kSecond) {}
    // At most most seconds; 0 once the time is up.
    int operator()(int most) const
    {
        const std::uint64_t now = MonotonicNanos();
        return now >= end ? 0 : int(std::min<std::uint64_t>(std::uint64_t(most), (end - now + kSecond - 1) / kSecond));
    }
    // A part of this time that ends after seconds, or with it.
    TimeLeft Part(int seconds) const
    {
        TimeLeft part(seconds);
        part.end = std::min(part.end, end);
        return part;
    }

private:
    static constexpr std::uint64_t kSecond = 1000000000ull;
    std::uint64_t end;
};

// The server's start, slow on a loaded machine; a line due at once.
constexpr int kStarting = 30;
constexpr int kDue = 10;

} // namespace

TEST(GridEndToEnd, PadsDriveParametersAndShowThem)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> grid;
    std::unique_ptr<Program> client;
    const FailureReport report{system, grid, client};

    const TimeLeft left(70);
    grid = system.StartController({"--grid"});
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerWhenReady(*grid, server));
    ASSERT_NE(grid->WaitForLine("mode 0", "", left(kStarting)), "") << "the server asks for the mode\n"
                                                                     << system.ServerLog();
    ASSERT_NE(grid->WaitForLine("reset", "", left(kDue)), "") << "and takes the grid over";

    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize", left(kStarting)), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_NE(grid->WaitForLine("pad 1 2 5", "", left(kDue)), "") << "Snare on its pad, off";
    ASSERT_NE(grid->WaitForLine("pad 2 1 4", "", left(kDue)), "") << "pad 9 has no parameter";

    // The pads' LEDs show their parameters before the parameters' names have come from
    // the client, and a control without a name moves nothing (its touch still goes out,
    // and ends a second later): a press that only touched is made again, a press that
    // brought nothing too.
    const TimeLeft pressing = left.Part(20);
    bool set = false;
    while (!set && pressing(1) > 0) {
        grid->Send("pad 1 2 press");
        std::string line;
        do
            line = client->ReadUntil("", pressing(5));
        while (!line.empty() && line.rfind("set 1", 0) != 0 && line != "touch 1 0");
        set = line.rfind("set 1", 0) == 0;
        grid->Send("pad 1 2 release");
    }
    ASSERT_TRUE(set) << "the pad sets no parameter\n" << client->Output();
    client->WriteLine("param 1 1.0");
    ASSERT_NE(grid->WaitForLine("pad 1 2 7", "", left(kDue)), "") << "the pad lights with its parameter";
    client->WriteLine("param 1 0.0");
    ASSERT_NE(grid->WaitForLine("pad 1 2 5", "", left(kDue)), "") << "and goes dark again";

    // User held with View: into the grid's own mode, and back.
    grid->Send("press user");
    grid->Send("press view");
    ASSERT_NE(grid->WaitForLine("mode 1", "", left(kDue)), "") << "the server switched the grid to its own mode";
    grid->Send("release view");
    grid->Send("release user");
    grid->Send("press user");
    grid->Send("press view");
    ASSERT_NE(grid->WaitForLine("mode 0", "", left(kDue)), "") << "and back";
    grid->Send("release view");
    grid->Send("release user");
    ASSERT_NE(grid->WaitForLine("reset", "", left(kDue)), "");

    // Unplugged: the server lets go of the grid's port.
    ASSERT_GT(system.ServerPorts(), 0);
    EXPECT_TRUE(grid->Quit(left(kDue)));
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return system.ServerPorts() == 0; }, std::chrono::seconds(left(kDue)),
                                       std::chrono::milliseconds(50)))
        << "the device was removed";

    EXPECT_TRUE(Quit(*client, left(kDue)));
    EXPECT_TRUE(system.StopServer(*server, left(kDue)));
}
