// cubase-host: a DAW's side of a remote device, driven from standard input so that tests
// and people can play the mixer. It loads the module, creates the device through the
// factory, initialises and opens it, and calls its idle operation every few
// milliseconds, as the DAW's thread for remote devices does.
//
//   cubase-host [--idle-ms MS] MODULE
//
// It prints "load 1", "init 1", "open 1" (0 on failure) and one line for every call the
// device makes ("changeValue <address> <value>", "layer <group> <layer>", ...), then
// "ok <command>" after each command. Commands, one per line:
//   report <address> <value>          the mixer changed a control (0..its maximum)
//   value <address> <v> <min> <max> [float]   the host's value of a control, unreported
//   novalue <address>                 the control has no value
//   valuetext <address> <text>        the control's value text (\xHH for any byte)
//   text <offset> <text>              the host writes channel names (\xHH for any byte)
//   controls                          prints "controls <count>"
//   close                             close, term and release the device
//   quit                              the same, then end (also at end of input)
#include "CommandInput.h"
#include "RemoteHost.h"
#include "platform/core/RunLoop.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// "\xHH" in a command stands for the byte HH.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
            out += char(std::strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Carries out each whole line of standard input.
class Commands {
public:
    Commands(CubaseHost::RemoteHost& host, Platform::RunLoop& loop)
        : m_Host(host), m_Input(loop, [this](const std::string& line) { Run(line); })
    {
    }

private:
    void Quit() { m_Input.Quit(); }

    void Run(const std::string& line)
    {
        std::istringstream in(line);
        std::string command, rest, kind;
        in >> command;
        int address = 0, value = 0;
        float v = 0, minimum = 0, maximum = 0;
        if (command == "report" && in >> address >> value) {
            m_Host.Report(address, value);
        } else if (command == "value" && in >> address >> v >> minimum >> maximum) {
            in >> kind;
            m_Host.SetValue(address, v, minimum, maximum, kind == "float");
        } else if (command == "novalue" && in >> address) {
            m_Host.ClearValue(address);
        } else if (command == "valuetext" && in >> address) {
            std::getline(in >> std::ws, rest);
            m_Host.SetValueText(address, Unescape(rest));
        } else if (command == "text" && in >> address) {
            std::getline(in >> std::ws, rest);
            m_Host.SendText(Unescape(rest), address);
        } else if (command == "controls") {
            std::printf("controls %zu\n", m_Host.Controls().size());
        } else if (command == "close") {
            std::printf("close %d\n", m_Host.Close() ? 1 : 0);
            m_Host.Release();
        } else if (command == "quit") {
            Quit();
            return;
        } else if (!command.empty()) {
            std::printf("unknown %s\n", line.c_str());
        }
        std::printf("ok %s\n", command.c_str());
        std::fflush(stdout);
    }

    CubaseHost::RemoteHost& m_Host;
    CommandInput m_Input;
};

} // namespace

int main(int argc, char** argv)
{
    int idleMs = 10;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--idle-ms" && i + 1 < argc)
            idleMs = std::max(1, std::atoi(argv[++i]));
        else
            module = arg;
    }
    if (module.empty()) {
        std::fprintf(stderr, "usage: cubase-host [--idle-ms MS] MODULE\n");
        return 2;
    }
    CubaseHost::RemoteHost host([](const std::string& call) {
        std::printf("%s\n", call.c_str());
        std::fflush(stdout);
    });
    const bool loaded = host.Load(module);
    std::printf("load %d\n", loaded ? 1 : 0);
    if (!loaded) {
        std::fprintf(stderr, "cubase-host: %s\n", host.Error().c_str());
        return 1;
    }
    std::printf("init %d\n", host.Init() ? 1 : 0);
    std::fflush(stdout);
    std::printf("open %d\n", host.Open() ? 1 : 0);
    std::fflush(stdout);

    // The device's connection is served by this thread's loop, as the DAW's thread
    // serves it; the idle timer drives the device.
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    const auto idle = loop.AddTimer(idleMs, idleMs, [&host] { host.Idle(); });
    {
        Commands commands(host, loop);
        loop.Run();
    }
    loop.RemoveSource(idle);
    if (host.Device() != nullptr) {
        host.Close();
        host.Release();
    }
    std::printf("bye\n");
    return 0;
}
