// sim-controller: a simulated first-generation QJ controller on JACK, for trying the
// system without the hardware and for the end-to-end tests. It publishes the unit's
// three MIDI ports each way ("Port 1" to "Port 3" of the model "Trovex QJ"), answers the
// identity request and the online message, keeps and prints the two displays and the
// LEDs the server sends, and takes moves from a script and then from standard input.
//
//   sim-controller [--name NAME] [--vuno] [--model MODEL] [--version TEXT] [--script FILE]
//                  [--timestamps] [--lose-online N] [--bridge BRIDGE [--client-id N] [--kernel-names]]
//   sim-controller --kestrum 25|49|61 [--bootloader] [--version DIGITS] [--script FILE] [--timestamps]
//                  [--bridge BRIDGE [--client-id N] [--kernel-names]]
//
// --model chooses the unit (see Models.h): "Trovex QJ" (the default), "Trovex Vuno QJ"
// (as --vuno), "Trovex QJ Compact", "QJ MkII" and "Vuno MkII" (three ports of that model,
// controls on port 3), "Solvane Keyboard" (one port of that name, no model). The
// keyboards also print "template <address> <value>", "global <address> <value>",
// "pads <sensitivities> / <thresholds>", "expose <control> <template|server>", "flash"
// and "playmode" for what the server writes.
//
// With --kestrum it is a Kestrum keyboard instead (KestrumUnit.h: its ports, printed
// lines and commands), which restarts in its bootloader when the server asks and comes
// back with the image's version after the update; "ready <client name>" is printed
// again whenever its ports are made anew.
//
// With --grid it is a grid controller instead: one port of the model "Glimtrove", the
// lines and commands of GridUnit.h.
//
// With --bridge a2j|pipewire|pipewire-later|seq|seq-later|raw the unit is shown as a USB
// unit is on Linux: an ALSA sequencer client named after the unit (the model, or --name)
// with the client id (or card) --client-id (default 24), under the JACK client of
// a2jmidid, PipeWire's Midi-Bridge or jackd's sequencer or raw bridge, named as that
// bridge names it (Bridge.h). Its ports carry the kernel's names: from the unit's own
// port names as its jack strings, or, for numbered ports and with --kernel-names,
// "<unit> MIDI <n>". Two units behind one bridge are two programs with different client ids.
//
// --lose-online N: the first N online messages never reach the unit (a QJ), as when a
// bridge drops what goes out on a connection it has only just made.
//
// Printed lines: "ready <client name>", "identity <port>", "online <0|1>",
// "display <left|right> <row> |<72 characters>|", "led <controller> <value> [(name)]",
// "ok <command>" after each command, "unknown <line>". With --timestamps every line ends
// in " @<nanoseconds>" of CLOCK_MONOTONIC: when the message arrived, or for "ok" when
// the command's bytes were handed to JACK. Commands: see "help"; "wait <ms>" pauses the
// commands that follow (MIDI is still answered), "late" prints "late <n>", the cycles
// JACK ran the unit late for (SimPorts::LateCycles), "quit" or the end of input ends it,
// which unplugs the unit.
#include "Bridge.h"
#include "Models.h"
#include "SimPorts.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t g_Stop = 0;

void Stop(int)
{
    g_Stop = 1;
}

struct Options {
    std::string name;
    Sim::Choice unit;
    std::string script;
    bool timestamps = false;
    std::string bridge;  // "" for a JACK client of its own
    int clientId = 24;
    bool kernelNames = false;
};

bool IsSmallNumber(const std::string& value)
{
    return !value.empty() && value.size() < 4 && value.find_first_not_of("0123456789") == std::string::npos;
}

bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--vuno") {
            options.unit.model = Sim::FindModel("Trovex Vuno QJ");
            continue;
        }
        if (option == "--grid") {
            options.unit.grid = true;
            continue;
        }
        if (option == "--kernel-names") {
            options.kernelNames = true;
            continue;
        }
        if (option == "--timestamps") {
            options.timestamps = true;
            continue;
        }
        if (option == "--bootloader") {
            options.unit.bootloader = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (option == "--name")
            options.name = value;
        else if (option == "--version")
            options.unit.version = value;
        else if (option == "--script")
            options.script = value;
        else if (option == "--kestrum" && (value == "25" || value == "49" || value == "61"))
            options.unit.kestrum = std::stoi(value);
        else if (option == "--model" && Sim::FindModel(value))
            options.unit.model = Sim::FindModel(value);
        else if (option == "--bridge" && Sim::IsBridge(value))
            options.bridge = value;
        else if (option == "--client-id" && IsSmallNumber(value))
            options.clientId = std::stoi(value);
        else if (option == "--lose-online" && IsSmallNumber(value))
            options.unit.lostOnlineMessages = std::stoi(value);
        else
            return false;
    }
    if (options.name.empty())
        options.name = options.unit.grid ? "Glimtrove" : options.unit.model->name;
    return true;
}

class Program {
public:
    Program(const Options& options) : options(options), unit(MakeUnit()), ports(MakePorts()) {}

    int Run()
    {
        if (!ports->Valid()) {
            std::fprintf(stderr, "sim-controller: no JACK server to join (start one, or use scripts/run)\n");
            return 1;
        }
        if (!options.script.empty() && !LoadScript(options.script))
            return 2;
        stamp = Sim::MonotonicNanos();
        Print("ready " + ports->Name());
        while (!g_Stop) {
            RunCommands();
            if (finished)
                break;
            if (!Wait())
                break;
        }
        return ports->Gone() && !g_Stop && !finished ? 1 : 0;
    }

private:
    std::unique_ptr<Sim::Unit> MakeUnit()
    {
        return Sim::MakeUnit(options.unit, [this](const std::string& line) { Print(line); });
    }

    std::unique_ptr<Sim::SimPorts> MakePorts()
    {
        const Sim::Unit::Face face = unit->GetFace();
        generation = unit->Generation();
        const std::string name = Sim::UnitName(face, options.name);
        if (!options.bridge.empty()) {
            const Sim::JackFace bridged =
                Sim::BridgedFace(options.bridge, name, options.clientId, Sim::JackStrings(face, options.kernelNames));
            return std::make_unique<Sim::SimPorts>(bridged.client, "", bridged.pairs);
        }
        return std::make_unique<Sim::SimPorts>(name, face.model, face.ports);
    }

    // A unit that restarted shows other ports: the old ones go (the server sees it
    // unplugged) and, a second later as with the hardware, the new ones come.
    void FollowRestart()
    {
        if (unit->Generation() == generation)
            return;
        ports.reset();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ports = MakePorts();
        if (ports->Valid())
            Print("ready " + ports->Name());
    }

    bool LoadScript(const std::string& path)
    {
        std::ifstream script(path);
        if (!script) {
            std::fprintf(stderr, "sim-controller: cannot read the script %s\n", path.c_str());
            return false;
        }
        for (std::string line; std::getline(script, line);)
            pending.push_back(line);
        return true;
    }

    void Print(const std::string& text)
    {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (options.timestamps)
                line += " @" + std::to_string(stamp);
            std::fputs((line + "\n").c_str(), stdout);
        }
        std::fflush(stdout);
    }

    void Send(const std::vector<Sim::Outgoing>& out)
    {
        for (const Sim::Outgoing& message : out)
            if (!ports->Write(message.port, message.bytes))
                std::fprintf(stderr, "sim-controller: port %d is full; a message was dropped\n", message.port);
    }

    // Carries out the pending commands until one waits.
    void RunCommands()
    {
        while (!pending.empty() && Sim::MonotonicNanos() >= resumeAt) {
            const std::string line = pending.front();
            pending.pop_front();
            std::istringstream args(line);
            std::string command;
            args >> command;
            if (command.empty() || command[0] == '#')
                continue;
            if (command == "quit") {
                finished = true;
                return;
            }
            int ms = 0;
            if (command == "wait" && args >> ms) {
                resumeAt = Sim::MonotonicNanos() + std::uint64_t(std::max(ms, 0)) * 1000000ull;
                continue;
            }
            if (command == "late") {
                Print("late " + std::to_string(ports->LateCycles()));
                continue;
            }
            std::vector<Sim::Outgoing> out;
            const bool known = unit->Command(line, out);
            stamp = Sim::MonotonicNanos();
            Send(out);
            Print((known ? "ok " : "unknown ") + (known ? command : line));
        }
        if (pending.empty() && inputClosed)
            finished = true;
    }

    // Waits for input, MIDI or the end of a pause; false when the program must end.
    bool Wait()
    {
        pollfd fds[2] = {{inputClosed ? -1 : STDIN_FILENO, POLLIN, 0}, {ports->WakeFd(), POLLIN, 0}};
        int timeout = -1;
        if (!pending.empty()) {
            const std::uint64_t now = Sim::MonotonicNanos();
            timeout = resumeAt > now ? int((resumeAt - now) / 1000000ull) + 1 : 0;
        }
        if (const int due = unit->DueInMs(Sim::MonotonicNanos()); due >= 0)
            timeout = timeout < 0 ? due : std::min(timeout, due);
        if (poll(fds, 2, timeout) < 0)
            return errno == EINTR;
        Send(unit->Act(Sim::MonotonicNanos()));
        FollowRestart();
        if (fds[1].revents & POLLIN) {
            for (const Sim::SimPorts::Message& message : ports->Drain()) {
                stamp = message.arrivalNanos;
                Send(unit->Receive(message.port, message.bytes));
            }
            FollowRestart();
            if (ports->Gone()) {
                Print("jack gone");
                return false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            ReadInput();
        return true;
    }

    void ReadInput()
    {
        char buffer[4096];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            inputClosed = true;
            return;
        }
        partial.append(buffer, std::size_t(count));
        for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
            pending.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
    }

    const Options& options;
    std::unique_ptr<Sim::Unit> unit;
    int generation = 0;  // the unit's restarts the ports were made for
    std::unique_ptr<Sim::SimPorts> ports;
    std::deque<std::string> pending;
    std::string partial;
    std::uint64_t resumeAt = 0;
    std::uint64_t stamp = 0;
    bool inputClosed = false;
    bool finished = false;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: sim-controller [--name NAME] [--vuno] [--grid] [--model MODEL] [--version TEXT] "
                     "[--script FILE] [--timestamps] [--bridge BRIDGE [--client-id N] [--kernel-names]] "
                     "[--lose-online N]\n"
                     "       sim-controller --kestrum 25|49|61 [--bootloader] [--version DIGITS] [--script FILE] "
                     "[--timestamps] [--bridge BRIDGE [--client-id N] [--kernel-names]]\n"
                     "BRIDGE: a2j, pipewire, pipewire-later, seq, seq-later or raw\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return Program(options).Run();
}
