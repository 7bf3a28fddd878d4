// How long the whole system takes, both ways, with each part in a process of its own on
// a private JACK server (the simulated controller, the real server, the test client):
//   knob:    the controller's MIDI bytes handed to JACK -> the client's parameter change
//            (the test client's "set" line read here)
//   display: the client's change (its "param" command written here) -> the display
//            message arriving at the controller's port
// It reports the median and the 99th percentile over the moves. The display figure
// includes the displays' refresh rhythm (one display every fourth tick, the two in turn).
//
//   controller-latency [--moves N]
#include "EndToEndSystem.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace EndToEnd;

constexpr int kCellWidth = 9;

void Report(const char* what, std::vector<double> ms, const char* unit)
{
    if (ms.empty()) {
        std::printf("%s: nothing measured\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("%s: median %.2f ms, 99th percentile %.2f ms, max %.2f ms over %zu %s\n", what, median, p99,
                ms.back(), ms.size(), unit);
}

double Ms(std::uint64_t from, std::uint64_t to)
{
    return to > from ? double(to - from) / 1e6 : 0.0;
}

// The text of a display cell in a printed "display ... |<row>|" line.
std::string Cell(const std::string& line, int cell)
{
    const auto open = line.find('|');
    if (open == std::string::npos)
        return {};
    return line.substr(open + 1 + std::size_t(cell * kCellWidth), kCellWidth);
}

// Tells what went wrong, with the server's log; false.
bool Fail(const char* what, const System& system)
{
    std::fprintf(stderr, "controller-latency: %s\n%s", what, system.ServerLog().c_str());
    return false;
}

// The controller, the server and a focused client showing its names.
bool Start(System& system, std::unique_ptr<Controller>& controller, std::unique_ptr<Program>& server,
           std::unique_ptr<Program>& client)
{
    if (!system.Ready())
        return Fail("no private JACK server", system);
    controller = system.StartController({"--timestamps"});
    if (controller->WaitForLine("ready").empty())
        return Fail("the simulated controller did not start", system);
    server = system.StartServer();
    if (controller->WaitForLine("online 1").empty())
        return Fail("the controller did not go online", system);
    client = system.StartClient({"--name", "Bench", "--param-names", "Cutoff,Resonance,Drive,Mix", "--update-ms", "1"});
    if (client->ReadUntil("initialize") != "initialize 1")
        return Fail("the client did not register", system);
    client->WriteLine("focus");
    client->WriteLine("param 0 0.5");
    if (!controller->WaitForText("left", 0, "Cutoff") || !controller->WaitForText("left", 1, "0.50"))
        return Fail("the client's names did not appear", system);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int moves = 300;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--moves")
            moves = std::max(10, std::atoi(argv[i + 1]));

    System system;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> server, client;
    if (!Start(system, controller, server, client))
        return 1;

    std::vector<double> knob;
    for (int i = 0; i < moves; ++i) {
        controller->Send(i % 2 == 0 ? "encoder 1 1" : "encoder 1 -1");
        const std::uint64_t sent = Controller::Stamp(controller->WaitForLine("ok encoder"));
        if (client->ReadUntil("set 0").empty()) {
            Fail("a knob move did not reach the client", system);
            return 1;
        }
        knob.push_back(Ms(sent, MonotonicNanos()));
    }

    std::vector<double> display;
    for (int i = 0; i < moves; ++i) {
        char value[8];
        std::snprintf(value, sizeof value, "0.%02d", 60 + i % 40);
        const std::uint64_t changed = MonotonicNanos();
        client->WriteLine(std::string("param 1 ") + value);
        std::string line;
        do {
            line = controller->WaitForLine("display left 1");
        } while (!line.empty() && Cell(line, 1).find(value) == std::string::npos);
        if (line.empty()) {
            Fail("a client's change did not reach the display", system);
            return 1;
        }
        display.push_back(Ms(changed, Controller::Stamp(line)));
    }

    Report("knob -> client parameter", knob, "moves");
    Report("client change -> controller display", display, "changes");
    client->WriteLine("quit");
    client->WaitForExit();
    kill(server->Pid(), SIGTERM);
    server->WaitForExit();
    return 0;
}
