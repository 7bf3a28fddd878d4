// How long the whole system takes, both ways, with each part in a process of its own on
// a private JACK server (the simulated controller, the real server, the test client):
//   knob:    the controller's MIDI bytes handed to JACK -> the client's parameter change
//            (stamped by the test client as it applies it); beside it the one-hop floor: the
//            same bytes reaching a JACK client of the benchmark's own (HopClient.h)
//   display: the client's change (its "param" command written here) -> the display
//            message arriving at the controller's port
// It reports the median and the 99th percentile over the moves. The display figure
// includes the displays' refresh rhythm (one display every 20 ms, the two in turn). The
// test client updates as a wrapper's own thread does: every 5 ms, and at once when the
// server has written.
//
// Before that it reports what the server and its MIDI client program cost, as a share of
// one core over the given seconds each: idle with nothing connected, idle with the
// controller online and the client focused, and during a continuous knob sweep (whose
// moves give the knob figure), each with its busy threads: their share, wake-ups per
// second and cost per wake-up. Idle with nothing connected is measured in windows (three
// by default) beside the floor over the same seconds: two programs of the benchmark's own
// running side by side with the system, each with a thread that does nothing but wake
// every 5 ms and a JACK client that does nothing but read and clear its port pair each
// cycle (each of the two programs measured has one of each); each window gives how many
// times the floor the system cost, and the median of the windows is the figure.
//
// All of it once per JACK period given (64, 256 and 1024 frames at 48 kHz by default).
//
// With --stages 1 the server and the test client stamp each stage of a move's way
// (platform/core/StageTrace.h), and the report shows where the time of typical moves
// and of the slowest ones goes (Stages.h).
//
//   controller-latency [--moves N] [--seconds S] [--windows W] [--periods 64,256,1024] [--stages 0|1]
#include "CpuShare.h"
#include "Percentile.h"
#include "EndToEndSystem.h"
#include "Floor.h"
#include "HopClient.h"
#include "Stages.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace EndToEnd;

constexpr int kCellWidth = 9;
// The knob figure's target: its 99th percentile at most this far above the floor's.
constexpr double kKnobMarginMs = 1.0;
// The idle target: both programs at most this many times the two-program floor.
constexpr double kIdleRatio = 1.15;

struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
    std::size_t count = 0;
};

Percentiles Of(std::vector<double> ms)
{
    Percentiles p;
    if (ms.empty())
        return p;
    std::sort(ms.begin(), ms.end());
    p.median = Bench::Percentile(ms, 50);
    p.p99 = Bench::Percentile(ms, 99);
    p.max = ms.back();
    p.count = ms.size();
    return p;
}

void Report(const char* what, const std::vector<double>& ms, const char* unit)
{
    if (ms.empty()) {
        std::printf("%s: nothing measured\n", what);
        return;
    }
    const Percentiles p = Of(ms);
    std::printf("%s: median %.2f ms, 99th percentile %.2f ms, max %.2f ms over %zu %s\n", what, p.median, p.p99,
                p.max, p.count, unit);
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

// One thread's part between two readings.
struct ThreadShare {
    std::string name;
    double share = 0;     // % of one core
    double wakes = 0;     // per second
};

// Each thread's part, largest first, and their sum.
struct Shares {
    std::vector<ThreadShare> threads;
    double total = 0;
};

Shares ShareOf(const std::map<pid_t, Bench::ThreadRun>& before, const std::map<pid_t, Bench::ThreadRun>& after,
               double wall)
{
    Shares shares;
    for (const auto& [tid, run] : after) {
        const auto earlier = before.find(tid);
        const Bench::ThreadRun from = earlier == before.end() ? Bench::ThreadRun{} : earlier->second;
        ThreadShare thread{run.name, 0, 0};
        if (run.nanos > from.nanos)
            thread.share = 100.0 * double(run.nanos - from.nanos) / wall;
        if (run.slices > from.slices)
            thread.wakes = double(run.slices - from.slices) * 1e9 / wall;
        shares.threads.push_back(thread);
        shares.total += thread.share;
    }
    std::sort(shares.threads.begin(), shares.threads.end(),
              [](const ThreadShare& a, const ThreadShare& b) { return a.share > b.share; });
    return shares;
}

// The threads that ran at all (a hundredth of a percent or more), to read beside the
// floor: "name share % (wakes/s, µs a wake)".
std::string ThreadList(const Shares& shares)
{
    std::string list;
    for (const ThreadShare& thread : shares.threads) {
        if (thread.share < 0.01)
            break;
        const double perWake = thread.wakes > 0 ? thread.share * 1e4 / thread.wakes : 0;
        char cell[128];
        std::snprintf(cell, sizeof cell, "%s%s %.2f %% (%.0f wakes/s, %.1f us each)", list.empty() ? "" : ", ",
                      thread.name.c_str(), thread.share, thread.wakes, perWake);
        list += cell;
    }
    return list.empty() ? "none" : list;
}

// Every thread of both processes as it has run so far.
struct SystemSample {
    std::map<pid_t, Bench::ThreadRun> server, midi;
};

SystemSample Take(const Processes& processes)
{
    return {Bench::ThreadRuns(processes.server), Bench::ThreadRuns(processes.midiClient)};
}

// What both processes used between the samples, as percentages of one core, with the
// busy threads of each; the sum.
double PrintShare(const char* what, const SystemSample& before, const SystemSample& after, double wall)
{
    const Shares serverShare = ShareOf(before.server, after.server, wall);
    const Shares midiShare = ShareOf(before.midi, after.midi, wall);
    std::printf("%s: server %.2f %%, MidiQuorvelClient %.2f %%, together %.2f %% of one core over %.1f s\n", what,
                serverShare.total, midiShare.total, serverShare.total + midiShare.total, wall / 1e9);
    std::printf("  server threads: %s\n", ThreadList(serverShare).c_str());
    std::printf("  MidiQuorvelClient threads: %s\n", ThreadList(midiShare).c_str());
    std::fflush(stdout);
    return serverShare.total + midiShare.total;
}

// The CPU both processes used while the action ran, as PrintShare gives it.
template <class Action>
double ReportShare(const char* what, const Processes& processes, Action action)
{
    const std::uint64_t start = MonotonicNanos();
    const SystemSample before = Take(processes);
    action();
    const SystemSample after = Take(processes);
    return PrintShare(what, before, after, double(MonotonicNanos() - start));
}

void Idle(int seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// "share % (wakes/s, µs a wake)" of one thread.
std::string Thread(double share, double wakes)
{
    char cell[96];
    std::snprintf(cell, sizeof cell, "%.2f %% (%.0f wakes/s, %.1f us each)", share, wakes,
                  wakes > 0 ? share * 1e4 / wakes : 0);
    return cell;
}

// The idle system beside the floor programs (Floor.h), over the same windows of seconds:
// what waking costs on this machine at the time, whatever the threads do. Each window's
// figures and ratio, then their median, which it returns (0 when the floor failed).
double ReportIdleBesideFloor(const Bench::FloorPrograms& floor, const Processes& processes, int seconds,
                             int windows)
{
    std::vector<double> ratios;
    for (int window = 1; window <= windows; ++window) {
        const std::uint64_t start = MonotonicNanos();
        const Bench::FloorPrograms::Sample floorBefore = floor.Take();
        const SystemSample before = Take(processes);
        Idle(seconds);
        const SystemSample after = Take(processes);
        const Bench::FloorPrograms::Sample floorAfter = floor.Take();
        const std::uint64_t wall = MonotonicNanos() - start;
        char what[96];
        std::snprintf(what, sizeof what, "idle, nothing connected, window %d of %d", window, windows);
        const double idle = PrintShare(what, before, after, double(wall));
        const Bench::Floor cost = floor.Between(floorBefore, floorAfter, wall);
        std::printf("  floor, two programs over the same seconds: %.2f %% of one core; each program's 5 ms "
                    "sleeper %s, JACK client %s\n",
                    cost.both, Thread(cost.tick, cost.tickWakes).c_str(),
                    floor.JackRan() ? Thread(cost.jack, cost.jackWakes).c_str() : "not in JACK's cycle");
        if (cost.both > 0) {
            ratios.push_back(idle / cost.both);
            std::printf("  %.2f times the floor\n", ratios.back());
        }
        std::fflush(stdout);
    }
    if (ratios.empty() || !floor.JackRan()) {
        std::printf("idle, nothing connected: no floor to compare with\n");
        return 0;
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = Bench::Percentile(sorted, 50);
    std::string each;
    for (const double ratio : ratios)
        each += (each.empty() ? "" : ", ") + std::to_string(ratio).substr(0, 4);
    std::printf("idle, nothing connected: %.2f times the two-program floor, the median of %d windows (%s; target at "
                "most %.2f)\n",
                median, windows, each.c_str(), kIdleRatio);
    std::fflush(stdout);
    return median;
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

// The JACK client name in the controller's "ready <name> [@stamp]" line.
std::string ReadyName(const std::string& line)
{
    std::string name = line.substr(std::string("ready ").size());
    const auto stamp = name.rfind(" @");
    return stamp == std::string::npos ? name : name.substr(0, stamp);
}

// The controller and a focused client showing its names, beside the running server.
bool Start(System& system, std::unique_ptr<Controller>& controller, std::unique_ptr<Program>& client,
           std::string& controllerName)
{
    controller = system.StartController({"--timestamps"});
    const std::string ready = controller->WaitForLine("ready");
    if (ready.empty())
        return Fail("the simulated controller did not start", system);
    controllerName = ReadyName(ready);
    if (controller->WaitForLine("online 1").empty())
        return Fail("the controller did not go online", system);
    client = system.StartClient({"--name", "Bench", "--param-names", "Cutoff,Resonance,Drive,Mix", "--update-ms", "5",
                                 "--update-at-once", "1", "--timestamps", "1"});
    if (client->ReadUntil("initialize") != "initialize 1")
        return Fail("the client did not register", system);
    client->WriteLine("focus");
    client->WriteLine("param 0 0.5");
    if (!controller->WaitForText("left", 0, "Cutoff") || !controller->WaitForText("left", 1, "0.50"))
        return Fail("the client's names did not appear", system);
    return true;
}

// The folder the stage stamps go to while it lives (empty when none is wanted); the
// programs started meanwhile inherit it.
class StageFolder {
public:
    explicit StageFolder(bool wanted)
    {
        char name[] = "/tmp/controller-latency-stages.XXXXXX";
        if (wanted && mkdtemp(name)) {
            m_Path = name;
            setenv("QUORVEL_STAGE_TRACE", name, 1);
        }
    }
    ~StageFolder()
    {
        unsetenv("QUORVEL_STAGE_TRACE");
        std::error_code error;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, error);
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

struct Options {
    int moves = 300;
    int seconds = 10;
    int windows = 3;
    std::vector<int> periods{64, 256, 1024};
    bool stages = false;
};

// What one period's run gives, for the summary at the end.
struct Summary {
    int period = 0;
    Percentiles knob, oneHop, display;
    double idleRatio = 0;
};

// One period's run; false when the system failed.
bool RunAt(int period, const Options& options, Summary& summary)
{
    const int moves = options.moves;
    const int seconds = options.seconds;
    summary.period = period;
    std::printf("\n== JACK at %d frames (%.2f ms a cycle at 48 kHz) ==\n", period, period / 48.0);
    const StageFolder stageFolder(options.stages);
    System system(Testing::JackServer::When::Now, period);
    std::unique_ptr<Controller> controller;
    std::unique_ptr<Program> server, client;
    Processes processes;
    if (!system.Ready())
        return Fail("no private JACK server", system);
    {
        // The floor runs beside the idle system only: it is no part of the knob's way.
        const Bench::FloorPrograms floor;
        if (!floor.Started())
            std::printf("floor: the two floor programs did not start\n");
        if (!StartServer(system, server, processes))
            return false;
        if (floor.Started())
            summary.idleRatio = ReportIdleBesideFloor(floor, processes, seconds, options.windows);
    }
    std::string controllerName;
    if (!Start(system, controller, client, controllerName))
        return false;
    Bench::HopClient hop(controllerName);
    if (!hop.Ready())
        std::printf("one hop: could not connect to the controller's ports\n");
    Idle(1);
    ReportShare("idle, controller online, client focused", processes, [seconds] { Idle(seconds); });

    // The sweep: one move after the other, each timed until the client has it.
    std::vector<double> knob, oneHop;
    std::vector<Bench::Move> traced;
    bool lost = false;
    ReportShare("knob sweep", processes, [&] {
        const std::uint64_t end = MonotonicNanos() + std::uint64_t(seconds) * 1000000000ull;
        for (int i = 0; !lost && (MonotonicNanos() < end || int(knob.size()) < moves); ++i) {
            controller->Send(i % 2 == 0 ? "encoder 1 1" : "encoder 1 -1");
            const std::uint64_t sent = Controller::Stamp(controller->WaitForLine("ok encoder"));
            const std::string set = client->ReadUntil("set 0");
            lost = set.empty();
            // The client stamps the moment it applied the value: reading its line here
            // would add this program's own wake-up to the path.
            const std::uint64_t stamped = Controller::Stamp(set);
            const std::uint64_t done = stamped ? stamped : MonotonicNanos();
            knob.push_back(Ms(sent, done));
            std::uint64_t arrived = 0;
            if (hop.Ready())
                if ((arrived = hop.ArrivalAfter(sent, 1000)))
                    oneHop.push_back(Ms(sent, arrived));
            traced.push_back({sent, arrived, done});
        }
    });
    if (lost)
        return Fail("a knob move did not reach the client", system);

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
        if (line.empty())
            return Fail("a client's change did not reach the display", system);
        display.push_back(Ms(changed, Controller::Stamp(line)));
    }

    summary.knob = Of(knob);
    summary.oneHop = Of(oneHop);
    summary.display = Of(display);
    Report("knob -> client parameter", knob, "moves");
    Report("one hop, the same bytes at a JACK client", oneHop, "moves");
    if (!knob.empty() && !oneHop.empty())
        std::printf("knob 99th percentile: %+.2f ms over the one hop's (target at most %+.2f ms)\n",
                    Of(knob).p99 - Of(oneHop).p99, kKnobMarginMs);
    Report("client change -> controller display", display, "changes");
    if (!stageFolder.Path().empty())
        Bench::ReportStages(traced, stageFolder.Path());
    std::fflush(stdout);
    client->WriteLine("quit");
    client->WaitForExit();
    kill(server->Pid(), SIGTERM);
    server->WaitForExit();
    return true;
}

// One line per period, as the README's table gives them.
void PrintSummary(const std::vector<Summary>& summaries)
{
    std::printf("\n| JACK period | knob median / p99 | one hop median / p99 | knob p99 over the hop's | idle / floor "
                "(median of the windows) | display median / p99 |\n");
    for (const Summary& s : summaries)
        std::printf("| %d frames (%.2f ms) | %.2f / %.2f ms | %.2f / %.2f ms | %+.2f ms | %.2fx | %.1f / %.1f ms |\n",
                    s.period, s.period / 48.0, s.knob.median, s.knob.p99, s.oneHop.median, s.oneHop.p99,
                    s.knob.p99 - s.oneHop.p99, s.idleRatio, s.display.median, s.display.p99);
    std::fflush(stdout);
}

std::vector<int> Periods(const std::string& list)
{
    std::vector<int> periods;
    std::istringstream in(list);
    for (std::string one; std::getline(in, one, ',');)
        if (const int frames = std::atoi(one.c_str()); frames >= 16 && frames <= 4096)
            periods.push_back(frames);
    return periods;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == Bench::kFloorProgramOption)
        return Bench::FloorProgramMain();
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--moves")
            options.moves = std::max(10, std::atoi(argv[i + 1]));
        else if (option == "--seconds")
            options.seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--windows")
            options.windows = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--periods")
            options.periods = Periods(argv[i + 1]);
        else if (option == "--stages")
            options.stages = std::string(argv[i + 1]) == "1";
    }
    std::vector<Summary> summaries;
    for (const int period : options.periods) {
        Summary summary;
        if (!RunAt(period, options, summary))
            return 1;
        summaries.push_back(summary);
    }
    PrintSummary(summaries);
    return 0;
}
