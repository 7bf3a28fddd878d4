/*
 * Runs the server, a simulated controller, test clients and plug-in hosts as separate processes
 * and judges them by what they print. System owns the surroundings of one run, namely its folder,
 * its JACK server and its environment changes, and starts the programs with that folder's home and
 * root. Controller turns the unit's output lines into a picture of its displays and lights as its
 * waits read them, so that picture is only as fresh as the last wait. PotSweep uses a controller
 * and a client to time knob moves with some condition off and on. The server writes to a log file
 * instead, which tests poll through ServerLog.
 */
#include "EndToEndSystem.h"

#include "MappedRegistry.h"
#include "server/protocol/ServerData.h"
#include "testing/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/mman.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace EndToEnd {
namespace {

namespace fs = std::filesystem;

// Shared by every System, which only links to it. StartServer runs the executable inside it until
// Install has succeeded.
const std::string kStagedApp = std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app";
constexpr std::uint64_t kSecond = 1000000000ull;

} // namespace

Stopped::Stopped(pid_t process) : m_Process(process)
{
    // kill only posts the signal; nothing here waits until the process has really halted.
    kill(m_Process, SIGSTOP);
}

void Stopped::Continue()
{
    // The guard matters beyond a second call: kill with -1 would signal every process this one may
    // signal. Clearing the member below makes Continue harmless to repeat.
    if (m_Process > 0)
        kill(m_Process, SIGCONT);
    m_Process = -1;
}

// Deadlines in Controller are sums on this clock, which a change of the wall clock does not move.
// 2 s and 5 ns give 2000000005.
std::uint64_t MonotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * kSecond + std::uint64_t(ts.tv_nsec);
}

// "set 0 0.75" gives 0.75. The -1 stays when the line ends before the value or the index is no
// number; the first word is not checked.
float SetValue(const std::string& line)
{
    std::istringstream words(line);
    std::string set;
    int index = 0;
    float value = -1.0f;
    words >> set >> index >> value;
    return value;
}

// Takes the first announcement in the log, so a service published again later does not change the
// answer. 0 means that none has been logged yet.
int ServicePort(const std::string& log)
{
    const std::string marker = "\"_quorvel3._tcp\" on port ";
    const std::size_t at = log.find(marker);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + marker.size());
}

::testing::AssertionResult Quit(Program& program, int seconds)
{
    // Each of the two waits below gets the full number of seconds, so a call that fails can last
    // twice that long.
    program.WriteLine("quit");
    if (program.ReadUntil("bye", seconds) != "bye")
        return ::testing::AssertionFailure() << "no \"bye\"\n" << program.Output();
    const int status = program.WaitForExit(seconds);
    if (status != 0)
        return ::testing::AssertionFailure() << "it ended with " << status << "\n" << program.Output();
    return ::testing::AssertionSuccess();
}

// Controller ----------------------------------------------------------------------------

bool Controller::NextLine(std::string& line, std::uint64_t deadline)
{
    // With 1.2 s left the read below is given 2 s, so a wait can pass its deadline by just under a
    // second; this check then ends it on the next call.
    const std::uint64_t now = MonotonicNanos();
    if (now >= deadline)
        return false;
    // Whole seconds, rounded up: the program's own watchdog counts in seconds.
    line = program->ReadUntil("", int((deadline - now + kSecond - 1) / kSecond));
    if (line.empty())
        return false;
    // Done for every line read, also those the caller skips, so that Text and Led stay right
    // whatever line a wait was looking for.
    Follow(line);
    return true;
}

// Keeps the latest state only: a new line for the same row or light replaces the old one, and
// lines of other kinds change nothing.
void Controller::Follow(const std::string& line)
{
    std::istringstream words(line);
    std::string kind, display;
    words >> kind;
    if (kind == "ready") {
        ready = true;
    } else if (kind == "display") {
        int row = 0;
        words >> display >> row;
        // The first and the last bar enclose the text, so a bar within it survives: "display left
        // 0 |a|b|" stores "a|b" under "left 0". With a single bar both positions are equal and the
        // row is left as it was.
        const auto open = line.find('|');
        const auto close = line.rfind('|');
        if (open != std::string::npos && close > open)
            rows[display + " " + std::to_string(row)] = line.substr(open + 1, close - open - 1);
    } else if (kind == "led") {
        int controller = 0, value = 0;
        if (words >> controller >> value)
            leds[controller] = value;
    }
}

// Sees only lines not yet read. A line that an earlier wait passed over is gone for this one, so
// callers must wait for lines in the order in which they come.
std::string Controller::WaitForLine(const std::string& prefix, const std::string& part, int seconds)
{
    const std::uint64_t deadline = MonotonicNanos() + std::uint64_t(seconds) * kSecond;
    std::string line;
    while (NextLine(line, deadline))
        if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos)
            return line;
    return {};
}

// Looks at the known state before reading, so text that is already shown succeeds at once. That
// also means that text left from an earlier step can satisfy it.
bool Controller::WaitForText(const std::string& display, int row, const std::string& part, int seconds)
{
    const std::uint64_t deadline = MonotonicNanos() + std::uint64_t(seconds) * kSecond;
    std::string line;
    while (Text(display, row).find(part) == std::string::npos)
        if (!NextLine(line, deadline))
            return false;
    return true;
}

// A row never reported and a row reported empty look the same here.
std::string Controller::Text(const std::string& display, int row) const
{
    const auto found = rows.find(display + " " + std::to_string(row));
    return found == rows.end() ? std::string() : found->second;
}

// -1 stands for a light that was never reported, which keeps it apart from one reported as 0.
int Controller::Led(int controller) const
{
    const auto found = leds.find(controller);
    return found == leds.end() ? -1 : found->second;
}

// The answer "late 3" gives 3, read after the five characters of the prefix. -1 means that no
// answer came within 10 s.
int Controller::LateCycles()
{
    Send("late");
    const std::string line = WaitForLine("late ", "", 10);
    return line.empty() ? -1 : std::atoi(line.c_str() + 5);
}

// The order keeps this cheap: the output already there is searched first, and only then is the
// unit asked, which may take 10 s. An unanswered question gives -1 and so does not count as a
// loss.
bool Controller::MayHaveLost()
{
    return Testing::JackServer::Kind() == "pipewire" && (DroppedByPipeWire() || LateCycles() > 0);
}

bool Controller::DroppedByPipeWire() const
{
    return Testing::JackServer::Kind() == "pipewire" && program->Output().find("jack gone") != std::string::npos;
}

::testing::AssertionResult Controller::TurnFirstEncoder(Program& client)
{
    // Either way the client has 30 s in all: three moves of 10 s on PipeWire, where one move may
    // get lost, or one move of 30 s. Any value for parameter 0 will do.
    const bool pipewire = Testing::JackServer::Kind() == "pipewire";
    for (int move = 0; move < (pipewire ? 3 : 1); ++move) {
        Send("encoder 1 3");
        if (!client.ReadUntil("set 0", pipewire ? 10 : 30).empty())
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the encoder moved nothing\n" << client.Output();
}

::testing::AssertionResult Controller::LearnOnFirstSlider()
{
    // Each step waits for the display before the next is sent, since a press that overtook the
    // menu would reach another screen. The last wait only shows that the unit answered; whether
    // the mapping was made is for the caller to check.
    Send("select 87");
    if (!WaitForText("right", 0, "Learn"))
        return ::testing::AssertionFailure() << "no menu row: " << Text("right", 0);
    Send("press learn");
    if (!WaitForText("right", 1, "  On"))
        return ::testing::AssertionFailure() << "learn is not on: " << Text("right", 1);
    Send("slider 1 64");
    if (WaitForLine("ok slider").empty())
        return ::testing::AssertionFailure() << "the slider did not move";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Controller::Quit(int seconds)
{
    Send("quit");
    const int status = program->WaitForExit(seconds);
    if (status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the controller ended with " << status << "\n" << program->Output();
}

bool Controller::FocusFromBrowser(const std::string& cell, const std::string& parameter)
{
    // Up to ten tries of about a second each to bring up the browser. Once the cell is shown, the
    // choice is made a single time and the result of that wait is final.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Text("left", 0).find(parameter) != std::string::npos)
            return true;
        Send("press fx");
        // Press and release go out as a pair, so that no try leaves the button held for the next.
        Send("release fx");
        if (WaitForText("left", 0, cell, 1)) {
            Send("encoder 1 1");
            return WaitForText("left", 0, parameter);
        }
    }
    return false;
}

// "set 0 0.5 @1500" gives 1500. The last " @" counts, so the same characters earlier in the line
// do no harm; digits must follow it, as stoull throws without them. 0 means that the line has no
// stamp.
std::uint64_t Controller::Stamp(const std::string& line)
{
    const auto at = line.rfind(" @");
    return at == std::string::npos ? 0 : std::stoull(line.substr(at + 2));
}

// PotSweep -------------------------------------------------------------------------------

namespace {

// Needs at least one value. It takes a copy because nth_element reorders; of an even number it
// gives the upper middle one, so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> ms)
{
    const auto middle = ms.begin() + std::ptrdiff_t(ms.size() / 2);
    std::nth_element(ms.begin(), middle, ms.end());
    return *middle;
}

} // namespace

// Pan is the ninth name and so has index 8, which the "param 8" and "set 8" in Start and Turn rely
// on. Change the list and those together.
const std::vector<std::string> PotSweep::kSweepClient{
    "--name", "Synth", "--param-names", "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release,Pan"};

::testing::AssertionResult PotSweep::Start()
{
    controller.Send("select 83");
    if (!controller.WaitForText("left", 0, "Pan"))
        return ::testing::AssertionFailure() << "no pots' row: " << controller.Text("left", 0);
    client.WriteLine("param 8 0.50");
    if (!controller.WaitForText("left", 1, "0.50"))
        return ::testing::AssertionFailure() << "no value: " << controller.Text("left", 1);
    // Two positions make the knob travel before it is judged, and the second leaves it at the
    // position from which Turn goes on.
    controller.Send("pot 1 20");
    controller.Send("pot 1 " + std::to_string(position));
    if (client.ReadUntil("set 8").empty())
        return ::testing::AssertionFailure() << "the pot took nothing up\n" << client.Output();
    return ::testing::AssertionSuccess();
}

// With an infinite budget only the count limits the turn. If the client stops answering, the list
// is simply shorter; Compare notices at its next measured turn.
std::vector<double> PotSweep::Moves(int moves)
{
    std::vector<double> ms;
    Turn(moves, std::numeric_limits<double>::infinity(), ms);
    return ms;
}

// Sends a move only after the client has reported the one before, so each sample is a whole round
// trip from knob to client and moves never queue up.
bool PotSweep::Turn(int moves, double budgetMs, std::vector<double>& into)
{
    double spent = 0.0;
    // The first move is always made, and the budget is checked before each later one, so the last
    // may overrun it: with a budget of 10 ms and moves of 4 ms, three are made.
    for (int i = 0; i < moves && (i == 0 || spent < budgetMs); ++i) {
        // Turning round at the ends keeps every move a real change within 0 to 127: with a step of
        // 1, 127 is followed by 126. The direction carries over from one call to the next.
        if (position + direction < 0 || position + direction > 127)
            direction = -direction;
        position += direction;
        const auto start = std::chrono::steady_clock::now();
        controller.Send("pot 1 " + std::to_string(position));
        if (client.ReadUntil("set 8").empty())
            return false;
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        spent += into.back();
    }
    return true;
}

::testing::AssertionResult PotSweep::Compare(const std::function<::testing::AssertionResult(bool on)>& switchTo,
                                            const std::string& off, const std::string& on, int moves, int turn,
                                            int rounds, double margin)
{
    // One good round is enough; further rounds give a busy machine another chance. The figures are
    // kept outside the loop so that the failure message can show those of the last round.
    double p99Off = 0.0, p99On = 0.0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> sides[2];
        // Off and on take turns, so that a drift in the machine's load falls on both sides alike.
        // With 100 moves in turns of 10 there are 20 turns, ten for each side.
        for (int t = 0; t < 2 * moves / turn; ++t) {
            const bool now = t % 2 == 1;
            ::testing::AssertionResult switched = switchTo(now);
            if (!switched)
                return switched << " (round " << round << ", turn " << t << ")";
            // Unmeasured: the moves just after a switch share the processor with the
            // switch itself (a menu's drawing), which on a loaded machine weighs on them
            // however the condition treats the knob.
            Moves(kSettleMoves);
            // What turn moves usually take without the condition; the first turn runs whole.
            const double budget =
                sides[0].empty() ? std::numeric_limits<double>::infinity() : turn * Median(sides[0]);
            // Index 0 collects off and 1 on. With a median of 2 ms and turns of 10 the budget is
            // 20 ms, so a slow turn is cut short rather than drawn out, and adds fewer samples.
            if (!Turn(turn, budget, sides[now]))
                return ::testing::AssertionFailure() << "the client stopped answering (round " << round << ", turn "
                                                     << t << ")\n"
                                                     << client.Output();
        }
        p99Off = P99(sides[0]);
        p99On = P99(sides[1]);
        std::printf("knob p99: %s %.2f ms, %s %.2f ms\n", off.c_str(), p99Off, on.c_str(), p99On);
        // Ends with the condition switched off, and a failure of that last switch becomes the
        // result.
        if (p99On <= p99Off + margin)
            return switchTo(false);
    }
    return ::testing::AssertionFailure() << "the knob's 99th percentile " << on << " is " << p99On << " ms, " << off
                                         << " " << p99Off << " ms";
}

// Of 200 samples it takes index 198, the second largest; up to 100 samples it is simply the
// largest, so a single slow move then decides the result.
double P99(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// System --------------------------------------------------------------------------------

System::System(Testing::JackServer::When jackStarts, int periodFrames)
    : jack(periodFrames, jackStarts)
{
    // These calls throw when they fail, so no System exists with half a folder. The bundle is a
    // link here, not a copy, until AddResource replaces parts of it.
    fs::create_directories(folder / "root/Applications");
    fs::create_directories(Home());
    fs::create_directories(Scratch());
    fs::create_directory_symlink(kStagedApp, folder / "root/Applications/QuorvelServer.app");
}

// Undone in reverse because a name may be set twice: if "a" became "b" and then "c", the saved
// values are "a" and "b", and going backwards ends at "a".
System::~System()
{
    for (auto variable = variables.rbegin(); variable != variables.rend(); ++variable)
        if (variable->had)
            setenv(variable->name.c_str(), variable->value.c_str(), 1);
        else
            unsetenv(variable->name.c_str());
}

void System::Set(const std::string& name, const std::string& value)
{
    // The old value is copied before setenv, which may invalidate the pointer. Whether there was
    // one is saved too, as an unset variable and an empty one are restored differently.
    const char* old = std::getenv(name.c_str());
    variables.push_back({name, old != nullptr, old ? old : ""});
    setenv(name.c_str(), value.c_str(), 1);
}

std::string System::Install()
{
    const std::string command = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + QUORVEL_TEST_BUILD_DIR +
                                "\" --prefix \"" + Prefix() + "\" 2>&1";
    std::string output;
    bool done = false;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads to the end before closing, so that the command is not cut off by a closed pipe and
        // its full output is there to explain a failure.
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        done = pclose(pipe) == 0;
    }
    if (!done)
        return output.empty() ? "cmake --install failed" : output;
    // Only fills a gap: a runtime folder the session already has is kept. The new one is open to
    // its owner alone, as the XDG rules demand, and goes through Set so that the destructor takes
    // the variable back.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path runtime = Scratch() + "/runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        Set("XDG_RUNTIME_DIR", runtime);
    }
    // From here on SystemRoot and StartServer use the installed tree instead of the staged bundle.
    installed = true;
    return {};
}

std::string System::SystemRoot() const
{
    return installed ? Prefix() + "/lib/quorvel" : folder / "root";
}

void System::ActAsSetup()
{
    // The root is worked out now, so Install has to come first if the installed tree is meant.
    Set("HOME", Home());
    Set("QUORVEL_ROOT", SystemRoot());
}

std::string System::AddUserPlugin(const std::string& path, const std::string& name) const
{
    const std::string vst = Home() + "/.vst";
    fs::create_directories(vst);
    // Throws if a plug-in of that name is already there. The caller gets the folder back, not the
    // file.
    fs::copy_file(path, vst + "/" + name);
    return vst;
}

std::unique_ptr<Program> System::StartServer(const std::vector<std::string>& launcher,
                                             const std::vector<std::string>& serverArgs)
{
    // Through the shell, which gives its process to the server: the log takes both
    // streams, so that nothing the server prints waits for a reader.
    std::vector<std::string> args{"-c", "log=$1; shift; exec \"$@\" >>\"$log\" 2>&1", "sh", folder / "server.log"};
    // The launcher's words stand before the server's path, so a launcher must be a command that
    // runs the rest of its line. The log is appended to, so a second server's lines follow those
    // of the first.
    args.insert(args.end(), launcher.begin(), launcher.end());
    args.push_back(installed ? Prefix() + "/bin/quorvel-server" : kStagedApp + "/Contents/MacOS/QuorvelServer");
    args.insert(args.end(), serverArgs.begin(), serverArgs.end());
    return std::make_unique<Program>("/bin/sh", args, Home(), Root());
}

::testing::AssertionResult System::StartServerWhenReady(Controller& controller, std::unique_ptr<Program>& server)
{
    // An earlier wait may already have read the "ready" line; waiting for it again would then run
    // out of time.
    if (!controller.SaidReady() && controller.WaitForLine("ready").empty())
        return ::testing::AssertionFailure() << "the controller is not ready\n" << controller.Process().Output();
    server = StartServer();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult System::StartServerUntilHome(Controller& controller, std::unique_ptr<Program>& server,
                                                        int seconds)
{
    ::testing::AssertionResult started = StartServerWhenReady(controller, server);
    if (!started)
        return started;
    if (controller.WaitForLine("online 1", "", seconds).empty())
        return ::testing::AssertionFailure() << "the unit did not go online\n" << ServerLog();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult System::StartServerWithWidgetMap(Controller& controller, std::unique_ptr<Program>& server,
                                                            bool untilHome)
{
    // Set for this one start and removed below whether or not it succeeded, so that programs
    // started later do not get the map.
    setenv("QUORVEL_WIDGET_MAP", WidgetMapPath().c_str(), 1);
    ::testing::AssertionResult started =
        untilHome ? StartServerUntilHome(controller, server) : StartServerWhenReady(controller, server);
    unsetenv("QUORVEL_WIDGET_MAP");
    return started;
}

::testing::AssertionResult System::AppearTogether(int rounds)
{
    // On PipeWire a unit comes as PipeWire shows a USB unit, behind its MIDI bridge: its
    // JACK library mixes up metadata once the ids of objects that went are given to new
    // ones, as happens here from round to round, and no unit there names its model so.
    std::vector<std::string> unit;
    if (Testing::JackServer::Kind() == "pipewire")
        unit = {"--bridge", "pipewire"};
    for (int round = 1; round <= rounds; ++round) {
        // The server must already be running; it stays up through the rounds while unit and client
        // are new in each. Both start without waiting for the other, which makes them appear
        // together.
        Controller controller(std::make_unique<Program>(SIM_CONTROLLER_PROGRAM, unit, Home(), Root()));
        std::unique_ptr<Program> client = StartClient({"--name", "Synth", "--param-names", "Cutoff,Resonance"});
        client->WriteLine("focus");
        const auto failed = [&](const std::string& what) {
            return ::testing::AssertionFailure() << "round " << round << ": " << what << "\n--- the controller\n"
                                                 << controller.Process().Output() << "--- the client\n"
                                                 << client->Output() << "--- the server\n"
                                                 << ServerLog();
        };
        if (client->ReadUntil("initialize") != "initialize 1")
            return failed("the client did not initialize");
        // A line lost on the way is no fault of the server's: the encoder still tells.
        if (!controller.WaitForText("left", 0, "Cutoff") && !controller.MayHaveLost())
            return failed("the unit never showed the client");
        if (!controller.TurnFirstEncoder(*client))
            return failed("the encoder did not reach the client");
        ::testing::AssertionResult quit = Quit(*client);
        if (!quit)
            return quit;
        quit = controller.Quit();
        if (!quit)
            return quit;
        // The next unit must not arrive while ports of this one remain. A look that fails gives
        // -1, not 0, so it is merely tried again.
        if (!Testing::WaitUntil([&] { return ServerPorts() == 0; }, std::chrono::seconds(30),
                                std::chrono::milliseconds(50)))
            return failed("the server kept the unit");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult System::StopServer(Program& server, int seconds) const
{
    // Success takes a server that handles the signal and ends with status 0 in time.
    kill(server.Pid(), SIGTERM);
    const int status = server.WaitForExit(seconds);
    if (status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the server ended with " << status << "\n" << ServerLog();
}

std::unique_ptr<Controller> System::StartController(const std::vector<std::string>& args)
{
    return std::make_unique<Controller>(std::make_unique<Program>(SIM_CONTROLLER_PROGRAM, args, Home(), Root()));
}

std::unique_ptr<Program> System::StartClient(const std::vector<std::string>& args)
{
    // A host's Initialize returns before a server busy with its start has taken the
    // client; the tests go on from "initialize 1" to what the server shows of it.
    std::vector<std::string> withWait = args;
    // A caller's own "--await-open" wins; it is recognised only as a word by itself.
    if (std::find(args.begin(), args.end(), "--await-open") == args.end())
        withWait.insert(withWait.end(), {"--await-open", "30"});
    return std::make_unique<Program>(TEST_CLIENT_PROGRAM, withWait, Home(), Root());
}

std::unique_ptr<Program> System::StartProgram(const std::string& path, const std::vector<std::string>& args)
{
    return std::make_unique<Program>(path, args, Home(), Root());
}

::testing::AssertionResult System::StartVst2Host(const std::string& program, const std::string& plugin,
                                                 std::unique_ptr<Program>& host)
{
    // The host is handed over even when loading fails, so that the caller can still end it.
    host = StartProgram(program, {plugin});
    if (host->ReadUntil("loaded").empty())
        return ::testing::AssertionFailure() << "the host did not load the plug-in\n" << host->Output();
    host->WriteLine("open");
    host->WriteLine("resume");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult System::Vst2HostBecomesAClient(const std::string& program, const std::string& plugin)
{
    ServerData* registry = ClientTests::MapRegistry();
    if (registry == nullptr)
        return ::testing::AssertionFailure() << "no registry";
    // Counted before the host starts. The wait below wants exactly one more, so no other client
    // may come or go in the meantime.
    const int before = ClientTests::ClientCount(registry);
    std::unique_ptr<Program> host;
    ::testing::AssertionResult result = StartVst2Host(program, plugin, host);
    if (result && !Testing::WaitUntil([&] { return ClientTests::ClientCount(registry) == before + 1; },
                                      std::chrono::seconds(30), std::chrono::milliseconds(20)))
        result = ::testing::AssertionFailure() << "the host's plug-in did not become a client\n" << ServerLog();
    // Ends the host after a failure as well, and the registry is unmapped only afterwards, when
    // nothing reads it any more.
    if (host) {
        host->WriteLine("quit");
        host->WaitForExit();
    }
    munmap(registry, sizeof(ServerData));
    return result;
}

std::string System::ServerLog() const
{
    return Testing::ReadFile(folder / "server.log");
}

void System::AddResource(const std::string& path, const std::string& bytes)
{
    // The staged bundle stays as it is: each folder on the way to the file becomes one of
    // this system's own, its entries linked to the staged ones (a file written through a
    // linked folder or over a linked file would land in the staged bundle, for every
    // later test to find).
    const fs::path app = fs::path(folder / "root") / "Applications/QuorvelServer.app";
    const fs::path staged(kStagedApp);
    const auto own = [&](const fs::path& relative) {
        // No trailing "/" on the bundle itself: that would follow its link.
        const fs::path here = relative.empty() ? app : app / relative;
        // Covers a folder made by an earlier call, which keeps what was added to it, and one that
        // the staged bundle lacks, which starts empty.
        if (!fs::is_symlink(here)) {
            fs::create_directories(here);
            return;
        }
        // Removes the link itself; the staged folder it points to is untouched.
        fs::remove(here);
        fs::create_directories(here);
        for (const fs::directory_entry& entry : fs::directory_iterator(relative.empty() ? staged : staged / relative))
            fs::create_symlink(entry.path(), here / entry.path().filename());
    };
    fs::path relative;
    own(relative);
    // Goes from the outside in, since a folder can be replaced only once its parent is this
    // system's own. For "skins/a.png" that is the bundle, Contents, Resources and then skins.
    for (const fs::path& part : fs::path("Contents/Resources") / fs::path(path).parent_path())
        own(relative /= part);
    const fs::path file = app / "Contents/Resources" / path;
    if (fs::is_symlink(file))
        fs::remove(file);  // the staged file, replaced here only
    std::ofstream(file, std::ios::binary) << bytes;
}

namespace {

// The lines jack_lsp printed with those arguments (a shell's redirections may follow),
// bounded to 5 s: libjack can leave a client's close waiting for ever on a lock that its
// own cancelled notification thread held (a client that closes while the server tells
// it of another one coming or going), and here only the look waits, not the test. A JACK
// client of this process would also outlive a server that stops. Nothing when it did
// not run.
std::optional<std::vector<std::string>> JackLsp(const std::string& arguments)
{
    std::FILE* lsp = popen(("timeout -s KILL 5 jack_lsp " + arguments).c_str(), "r");
    if (!lsp)
        return std::nullopt;
    std::vector<std::string> lines;
    char buffer[1024];
    // Each entry keeps its line break, which JackGraph needs to join them again.
    while (std::fgets(buffer, sizeof buffer, lsp))
        lines.emplace_back(buffer);
    pclose(lsp);
    return lines;
}

} // namespace

int System::PortsOf(const std::string& client)
{
    // As a person would look, with jack_lsp.
    const auto lines = JackLsp("2>/dev/null; echo \"exit $?\"");
    if (!lines)
        return -1;
    // The colon ends the client's name, so that "Synth" does not count the ports of "Synth2".
    const std::string prefix = client + ":";
    int count = 0;
    int status = -1;
    for (const std::string& line : *lines) {
        if (line.rfind(prefix, 0) == 0)
            ++count;
        else if (line.rfind("exit ", 0) == 0 && line.find(':') == std::string::npos)
            status = std::atoi(line.c_str() + 5);
    }
    // Without a status of 0 the count may be incomplete, so -1 tells a failed look from a client
    // without ports.
    return status == 0 ? count : -1;
}

std::string System::JackGraph()
{
    const auto lines = JackLsp("-A -c 2>&1");
    if (!lines)
        return "(jack_lsp did not run)\n";
    std::string graph = "--- the JACK graph\n";
    for (const std::string& line : *lines)
        graph += line;
    return graph;
}

void System::StopJack(bool kill)
{
    if (kill)
        jack.Kill();
    else
        jack.Stop();
}

int System::ServerPorts() const
{
    return PortsOf("QuorvelServer");
}

} // namespace EndToEnd
