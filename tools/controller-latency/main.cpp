// How long the whole system takes, both ways, with each part in a process of its own on
// a private JACK server (the simulated controller, the real server, the test client):
//   knob:    the controller's MIDI bytes handed to JACK -> the client's parameter change
//            (the test client's "set" line read here)
//   display: the client's change (its "param" command written here) -> the display
//            message arriving at the controller's port
// It reports the median and the 99th percentile over the moves. The display figure
// includes the displays' refresh rhythm (one display every fourth tick, the two in turn).
//
// Before that it reports what the server and its MIDI client program cost, as a share of
// one core over the given seconds each: idle with nothing connected, idle with the
// controller online and the client focused, and during a continuous knob sweep (whose
// moves give the knob figure), each with its busy threads; first, the floor: what a
// thread that does nothing but wake every 5 ms costs on the machine, and a JACK client
// that does nothing but take part in each cycle (each program has one of each).
//
//   controller-latency [--moves N] [--seconds S]
#include "CpuShare.h"
#include "EndToEndSystem.h"
#include "Floor.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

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

// The server and the MIDI client program it launches.
struct Processes {
    pid_t server = 0;
    pid_t midiClient = 0;
};

// Each thread's share of one core between two readings, largest first, and their sum.
struct Shares {
    std::vector<double> threads;
    double total = 0;
};

Shares ShareOf(const std::map<pid_t, std::uint64_t>& before, const std::map<pid_t, std::uint64_t>& after,
               double wall)
{
    Shares shares;
    for (const auto& [tid, ran] : after) {
        const auto earlier = before.find(tid);
        const std::uint64_t from = earlier == before.end() ? 0 : earlier->second;
        const double share = ran > from ? 100.0 * double(ran - from) / wall : 0.0;
        shares.threads.push_back(share);
        shares.total += share;
    }
    std::sort(shares.threads.rbegin(), shares.threads.rend());
    return shares;
}

// The threads that ran at all (a hundredth of a percent or more), to read beside the floor.
std::string ThreadList(const Shares& shares)
{
    std::string list;
    for (const double share : shares.threads) {
        if (share < 0.01)
            break;
        char cell[16];
        std::snprintf(cell, sizeof cell, "%s%.2f", list.empty() ? "" : " + ", share);
        list += cell;
    }
    return list.empty() ? "0" : list;
}

// The CPU both processes used while the action ran, as percentages of one core, with
// the busy threads of each.
template <class Action>
void ReportShare(const char* what, const Processes& processes, Action action)
{
    const std::uint64_t start = MonotonicNanos();
    const auto server = Bench::ThreadNanos(processes.server);
    const auto midi = Bench::ThreadNanos(processes.midiClient);
    action();
    const double wall = double(MonotonicNanos() - start);
    const Shares serverShare = ShareOf(server, Bench::ThreadNanos(processes.server), wall);
    const Shares midiShare = ShareOf(midi, Bench::ThreadNanos(processes.midiClient), wall);
    std::printf("%s: server %.2f %%, MidiQuorvelClient %.2f %%, together %.2f %% of one core over %.1f s\n", what,
                serverShare.total, midiShare.total, serverShare.total + midiShare.total, wall / 1e9);
    std::printf("  by thread: server %s %%, MidiQuorvelClient %s %%\n", ThreadList(serverShare).c_str(),
                ThreadList(midiShare).c_str());
    std::fflush(stdout);
}

void Idle(int seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// What waking costs on this machine, whatever the threads do (Floor.h): a floor beside
// which to read the figures. Each program has a 5 ms tick and a JACK client.
void ReportFloor(int seconds)
{
    const Bench::Floor floor = Bench::MeasureFloor(seconds);
    std::printf("floor, a thread that only sleeps 5 ms at a time: %.2f %% of one core\n", floor.tick);
    if (floor.jackRan) {
        std::printf("floor, a JACK client that only reads and clears its ports each cycle: %.2f %% of one core\n",
                    floor.jack);
        std::printf("floor, two programs with both: %.2f %% of one core\n", 2 * (floor.tick + floor.jack));
    } else {
        std::printf("floor, a JACK client: could not take part in JACK's cycle\n");
    }
    std::fflush(stdout);
}

// The server alone on the running JACK server, once it has launched its MIDI client program.
bool StartServer(System& system, std::unique_ptr<Program>& server, Processes& processes)
{
    server = system.StartServer();
    processes.server = server->Pid();
    for (int i = 0; i < 200 && processes.midiClient == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        processes.midiClient = Bench::FindCompanion(processes.server, "MidiQuorvelClient");
    }
    if (processes.midiClient == 0)
        return Fail("the server did not launch its MIDI client program", system);
    std::printf("server pid %d, MidiQuorvelClient pid %d\n", int(processes.server), int(processes.midiClient));
    std::fflush(stdout);
    // Start-up work (scans, first ticks) is not idle time.
    Idle(1);
    return true;
}

// The controller and a focused client showing its names, beside the running server.
bool Start(System& system, std::unique_ptr<Controller>& controller, std::unique_ptr<Program>& client)
{
    controller = system.StartController({"--timestamps"});
    if (controller->WaitForLine("ready").empty())
        return Fail("the simulated controller did not start", system);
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
    int seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--moves")
            moves = std::max(10, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }

    System system;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> server, client;
    Processes processes;
    if (!system.Ready()) {
        Fail("no private JACK server", system);
        return 1;
    }
    ReportFloor(seconds);
    if (!StartServer(system, server, processes))
        return 1;
    ReportShare("idle, nothing connected", processes, [seconds] { Idle(seconds); });
    if (!Start(system, controller, client))
        return 1;
    Idle(1);
    ReportShare("idle, controller online, client focused", processes, [seconds] { Idle(seconds); });

    // The sweep: one move after the other, each timed until the client has it.
    std::vector<double> knob;
    bool lost = false;
    ReportShare("knob sweep", processes, [&] {
        const std::uint64_t end = MonotonicNanos() + std::uint64_t(seconds) * 1000000000ull;
        for (int i = 0; !lost && (MonotonicNanos() < end || int(knob.size()) < moves); ++i) {
            controller->Send(i % 2 == 0 ? "encoder 1 1" : "encoder 1 -1");
            const std::uint64_t sent = Controller::Stamp(controller->WaitForLine("ok encoder"));
            lost = client->ReadUntil("set 0").empty();
            knob.push_back(Ms(sent, MonotonicNanos()));
        }
    });
    if (lost) {
        Fail("a knob move did not reach the client", system);
        return 1;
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
