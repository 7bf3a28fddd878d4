// The grid controller in the whole system, each part in a process of its own on a
// private JACK server: the simulated grid, the real server and the test client program.
// The server asks the grid for its mode and takes it over, the pads set the focused
// client's parameters and their LEDs follow the parameters, the User-and-View switch
// hands the grid to its own mode and back, and unplugging the grid removes the device.
#include "EndToEndSystem.h"
#include "FailureReport.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name", "Drums", "--param-names", "Kick,Snare,Hat,Clap"};

} // namespace

TEST(GridEndToEnd, PadsDriveParametersAndShowThem)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> grid;
    std::unique_ptr<Program> client;
    const FailureReport report{system, grid, client};

    grid = system.StartController({"--grid"});
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerWhenReady(*grid, server));
    ASSERT_NE(grid->WaitForLine("mode 0"), "") << "the server asks for the mode\n" << system.ServerLog();
    ASSERT_NE(grid->WaitForLine("reset"), "") << "and takes the grid over";

    client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_NE(grid->WaitForLine("pad 1 2 5"), "") << "Snare on its pad, off";
    ASSERT_NE(grid->WaitForLine("pad 2 1 4"), "") << "pad 9 has no parameter";

    // The pads' LEDs show their parameters before the parameters' names have come from
    // the client, and a control without a name moves nothing (its touch still goes out,
    // and ends a second later): a press that only touched is made again.
    bool set = false;
    for (int attempt = 0; attempt < 10 && !set; ++attempt) {
        grid->Send("pad 1 2 press");
        std::string line;
        do
            line = client->ReadUntil("");
        while (!line.empty() && line.rfind("set 1", 0) != 0 && line != "touch 1 0");
        set = line.rfind("set 1", 0) == 0;
        grid->Send("pad 1 2 release");
    }
    ASSERT_TRUE(set) << client->Output();
    client->WriteLine("param 1 1.0");
    ASSERT_NE(grid->WaitForLine("pad 1 2 7"), "") << "the pad lights with its parameter";
    client->WriteLine("param 1 0.0");
    ASSERT_NE(grid->WaitForLine("pad 1 2 5"), "") << "and goes dark again";

    // User held with View: into the grid's own mode, and back.
    grid->Send("press user");
    grid->Send("press view");
    ASSERT_NE(grid->WaitForLine("mode 1"), "") << "the server switched the grid to its own mode";
    grid->Send("release view");
    grid->Send("release user");
    grid->Send("press user");
    grid->Send("press view");
    ASSERT_NE(grid->WaitForLine("mode 0"), "") << "and back";
    grid->Send("release view");
    grid->Send("release user");
    ASSERT_NE(grid->WaitForLine("reset"), "");

    // Unplugged: the server lets go of the grid's port.
    ASSERT_GT(system.ServerPorts(), 0);
    EXPECT_TRUE(grid->Quit());
    EXPECT_TRUE(ClientTests::WaitUntil([&] { return system.ServerPorts() == 0; })) << "the device was removed";

    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
}
