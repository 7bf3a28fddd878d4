#pragma once
// The whole system in processes of its own, for the end-to-end test and the latency
// benchmark: a private JACK server, a temporary home and system root whose server
// bundle is the staged one, the real QuorvelServer, the simulated controller and the
// test client program. The programs talk to the caller through their standard input
// and output; every wait has a watchdog and waits on printed lines, never on time.
// Programs still running at the end are killed.
//
// Thread contract: one thread makes and uses the objects.
#include "Program.h"
#include "testing/JackServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EndToEnd {

using ClientTests::Program;

// CLOCK_MONOTONIC in nanoseconds, the clock of the simulated controller's time stamps.
std::uint64_t MonotonicNanos();

// The value of the test client's "set <index> <value>" line; -1 without one.
float SetValue(const std::string& line);

// The port the server's log names for its phone service; 0 before it says one.
int ServicePort(const std::string& log);

// Step: "quit" to a client or host program, its "bye" and its clean exit (0).
::testing::AssertionResult Quit(Program& program, int seconds = 30);

// A process stopped (SIGSTOP) as a server that hangs is, until Continue or the end of the
// scope, however the test leaves it.
class Stopped {
public:
    explicit Stopped(pid_t process);
    ~Stopped() { Continue(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    void Continue();

private:
    pid_t m_Process;
};

// The simulated controller as its printed lines show it: the displays and LEDs it keeps.
class Controller {
public:
    explicit Controller(std::unique_ptr<Program> program) : program(std::move(program)) {}

    void Send(const std::string& command) { program->WriteLine(command); }
    // Reads lines until one starts with prefix (and holds part); that line, or "" after
    // the watchdog. The displays and LEDs follow every line read on the way.
    std::string WaitForLine(const std::string& prefix, const std::string& part = "", int seconds = 30);
    // Reads lines until the row of the display ("left" or "right") holds part.
    bool WaitForText(const std::string& display, int row, const std::string& part, int seconds = 30);
    // The row as last shown; the LED's last value (-1 before any).
    std::string Text(const std::string& display, int row) const;
    int Led(int controller) const;
    // How many cycles JACK ran the unit late for, when what it sent meanwhile may have
    // been lost; -1 when the program does not answer.
    int LateCycles();
    // "<line> @<ns>" with --timestamps: the time stamp of a line; 0 without one.
    static std::uint64_t Stamp(const std::string& line);
    Program& Process() { return *program; }
    // Whether the program has printed its "ready" line.
    bool SaidReady() const { return ready; }
    // Whether a display line or a move may have been lost: PipeWire's JACK drops what it
    // sends a client in a cycle that client ran late for, and it ran the unit late; or
    // the unit is DroppedByPipeWire. (jackd, whose synchronous mode waits for every
    // client, loses nothing so.)
    bool MayHaveLost();
    // Whether PipeWire (0.3.65, under load) dropped the unit's JACK client: the unit said
    // "jack gone" and ended. A real unit's bridge lives inside PipeWire, where that
    // cannot happen to it.
    bool DroppedByPipeWire() const;
    // Step: the first encoder turned until the client has its first parameter's change:
    // where a move may be lost, made again, as a user would turn the knob again, up to
    // three times.
    ::testing::AssertionResult TurnFirstEncoder(Program& client);
    // Step: learn switched on from the menu row and the first slider moved, which then
    // takes the next parameter the client changes.
    ::testing::AssertionResult LearnOnFirstSlider();
    // Step: "quit", and the program's exit with 0.
    ::testing::AssertionResult Quit(int seconds = 30);
    // Focuses the client whose map shows parameter on the left display: the server may do
    // so by itself when the client arrives; else it is picked in the browser, where its
    // cell (showing cell) is focused by its encoder. The browser opens only once the server
    // has the client, so the group button is pressed until it does.
    bool FocusFromBrowser(const std::string& cell, const std::string& parameter);

private:
    bool NextLine(std::string& line, std::uint64_t deadline);
    void Follow(const std::string& line);

    std::unique_ptr<Program> program;
    std::map<std::string, std::string> rows;  // "left 0" -> its 72 characters
    std::map<int, int> leds;
    bool ready = false;
};

// The knob's latency: the left display's first pot, which drives the focused client's
// ninth parameter ("Pan" of kSweepClient's names), moved one step at a time down and up
// its travel, each move timed until the client has it.
class PotSweep {
public:
    // The names of a client whose ninth parameter the pot takes.
    static const std::vector<std::string> kSweepClient;

    PotSweep(Controller& controller, Program& client) : controller(controller), client(client) {}
    // Step: the pots' row on the left display, the parameter at 0.50 and the pot moved
    // past it, so that it has picked the parameter up.
    ::testing::AssertionResult Start();
    // The milliseconds of each of moves moves; fewer when the client stopped answering.
    std::vector<double> Moves(int moves);
    // Step: the knob's 99th percentiles with a condition of the test off and on (the
    // condition switched to each before its turn, and its first moves after the switch
    // left out), in 2 * moves / turn turns that take their turn, so that a burst of load
    // elsewhere falls on both alike. A turn is turn moves, or fewer once it has lasted as
    // long as turn moves usually take with the condition off: a burst that slows every
    // move would otherwise fall wholly in the turn it began in.
    // Rounds of them until the one with it on is within margin ms of the one without
    // (on a shared machine one round's figure moves by more than a few ms with nothing
    // on, while a condition that costs the knob misses every round); what names the
    // two sides prints each round's figures.
    ::testing::AssertionResult Compare(const std::function<::testing::AssertionResult(bool on)>& switchTo,
                                       const std::string& off, const std::string& on, int moves, int turn,
                                       int rounds, double margin);

private:
    static constexpr int kSettleMoves = 2;

    // Adds up to moves moves' milliseconds to into, fewer once they took budgetMs;
    // false when the client stopped answering.
    bool Turn(int moves, double budgetMs, std::vector<double>& into);

    Controller& controller;
    Program& client;
    int position = 90, direction = -1;
};

// The 99th percentile of the times, in milliseconds.
double P99(std::vector<double> ms);

class System {
public:
    // With When::Later the JACK server starts with Jack().Start(); periodFrames is its
    // cycle at 48 kHz.
    explicit System(Testing::JackServer::When jackStarts = Testing::JackServer::When::Now, int periodFrames = 256);
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Whether the private JACK server runs.
    bool Ready() const { return jack.Running(); }
    // The server, its standard output and error in a log of the folder; launcher, when
    // given, is a command that runs it (such as nsenter into a network namespace); args
    // are the server's own arguments.
    std::unique_ptr<Program> StartServer(const std::vector<std::string>& launcher = {},
                                         const std::vector<std::string>& args = {});
    // Step: the server started (into server) once the controller has said it is ready.
    ::testing::AssertionResult StartServerWhenReady(Controller& controller, std::unique_ptr<Program>& server);
    // Step: the same, then the unit online with the server, on its home screen.
    ::testing::AssertionResult StartServerUntilHome(Controller& controller, std::unique_ptr<Program>& server,
                                                    int seconds = 30);
    // Step: StartServerUntilHome (or, with untilHome false, StartServerWhenReady) with the
    // server's desktop writing the places of its widgets to WidgetMapPath()
    // (QUORVEL_WIDGET_MAP) for the test to click by; programs started later write none.
    ::testing::AssertionResult StartServerWithWidgetMap(Controller& controller, std::unique_ptr<Program>& server,
                                                        bool untilHome = true);
    // The widget map's file, for Testing::WidgetMap.
    std::string WidgetMapPath() const { return folder / "widgets"; }
    // Step: rounds times, a unit and a focused client that appear at the same moment on a
    // running server, the unit's first encoder moving the client's first parameter, and
    // both gone again (the server has let go of the unit) before the next round.
    ::testing::AssertionResult AppearTogether(int rounds);
    // Step: SIGTERM to the server, and its clean exit (0).
    ::testing::AssertionResult StopServer(Program& server, int seconds = 30) const;
    std::unique_ptr<Controller> StartController(const std::vector<std::string>& args = {});
    std::unique_ptr<Program> StartClient(const std::vector<std::string>& args);
    // Any other program of the system in the same home and root.
    std::unique_ptr<Program> StartProgram(const std::string& path, const std::vector<std::string>& args);
    // Step: the VST 2 test host (its program's path) started on the plug-in at path, which
    // it has loaded, then opened and resumed, as a host does before it plays.
    ::testing::AssertionResult StartVst2Host(const std::string& program, const std::string& plugin,
                                             std::unique_ptr<Program>& host);
    // Step: the VST 2 test host started on the plug-in at path becomes one more client of
    // the running server, as its registry counts them; the host quits after.
    ::testing::AssertionResult Vst2HostBecomesAClient(const std::string& program, const std::string& plugin);
    std::string ServerLog() const;
    // A file of the server bundle's resources (path relative to them) that the staged
    // bundle does not have, such as a firmware image; before the server starts.
    void AddResource(const std::string& path, const std::string& bytes);
    // The JACK ports the server's MIDI client holds now; -1 when it cannot be asked.
    int ServerPorts() const;
    // The JACK ports of a client now, as jack_lsp lists them; -1 when it cannot be asked.
    static int PortsOf(const std::string& client);
    // Every JACK port now with its aliases and connections, as jack_lsp -A -c lists them,
    // for a failure's report.
    static std::string JackGraph();
    // The JACK server: started later, stopped (or killed) and started again.
    bool StartJack() { return jack.Start(); }
    void StopJack(bool kill = false);

    // Installs this build with `cmake --install` into Prefix(), before the server starts.
    // From here on the server is the installed one and every program starts without
    // QUORVEL_ROOT, as from a desktop, with a runtime folder for the server's record (one
    // of the test's own while the system lives when the user has none). "" when
    // installed, else what the install said.
    std::string Install();
    std::string Prefix() const { return Scratch() + "/prefix"; }
    // The root of the installed system: under Prefix() once installed, else the staged one.
    std::string SystemRoot() const;

    // This process works as the system's setup (the plug-in managers, the helper tool) in
    // the same home as the programs and in the system's root, until the system ends.
    void ActAsSetup();
    // Step: the VST 2 plug-in at path copied into the user's own plug-in folder (~/.vst)
    // as name; that folder.
    std::string AddUserPlugin(const std::string& path, const std::string& name) const;

    // The temporary home (HOME) and a folder of the test's own beside it.
    std::string Home() const { return folder / "home"; }
    std::string Scratch() const { return folder / "scratch"; }

private:
    std::string Root() const { return installed ? std::string() : folder / "root"; }

    // A variable of this process set until the system ends, then as it was.
    struct Variable {
        std::string name;
        bool had = false;
        std::string value;
    };
    void Set(const std::string& name, const std::string& value);

    Testing::JackServer jack;
    Testing::TempFolder folder;
    bool installed = false;
    std::vector<Variable> variables;
};

} // namespace EndToEnd
