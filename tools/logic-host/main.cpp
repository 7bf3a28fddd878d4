// logic-host: a DAW's side of a control-surface module, driven from standard input so
// that tests and people can play the DAW. It loads the module, runs init_mod, finds the
// module's device by scanning the MIDI ports (identity request, then the answer), and
// then reports tracks, values and texts through the module's feedback entry.
//
//   logic-host [--port NAME] [--wait-ms MS] [--find-ms MS] MODULE
//
// --port limits the scan to ports whose name holds NAME; --wait-ms is how long a port
// may take to answer (1000); --find-ms how long to scan again, as ports come and go,
// until the device is found (0: one scan).
// Prints "init_mod <result> version <hex>", then per scanned port "scan <name> <0> <1>"
// (the results of modes 0 and 1) and "found <name>" or "found none" ("midi 0" without a
// MIDI service). Every message the module sends is printed as "send <hex>" and goes out
// to the found port; what the port sends afterwards is printed as "received <hex>".
// "ok <command>" follows each command. Commands, one per line:
//   init_dev | deinit_dev
//   value <index> <value> <min> <max>     prints "result <r>"
//   text <request> <index> <text>         request 4, 6 or 7
//   describe <index>                      prints "description <hex of 204 bytes>"
//   quit                                  (also at end of input)
#include "CommandInput.h"
#include "SurfaceHost.h"
#include "platform/core/HostTime.h"
#include "platform/core/RunLoop.h"
#include "platform/midi/MidiSession.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using LogicHost::Bytes;

void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs the loop until the condition holds or ms have passed.
bool RunUntil(Platform::RunLoop& loop, const std::function<bool()>& condition, int ms)
{
    const std::uint64_t deadline = Platform::HostTimeNanos() + std::uint64_t(ms) * 1000000ull;
    while (!condition()) {
        if (Platform::HostTimeNanos() >= deadline)
            return false;
        loop.RunOnce(10);
    }
    return true;
}

// The MIDI side: the device's port pair, found by scanning every pair of the same name.
class Discovery {
public:
    Discovery(LogicHost::SurfaceHost& host, Platform::RunLoop& loop) : m_Host(host), m_Loop(loop) {}

    bool Open()
    {
        m_Session = Platform::MidiSession::Create("Logic Host", [] {});
        if (!m_Session)
            return false;
        m_Output = m_Session->CreateOutputPort("out");
        m_Input = m_Session->CreateInputPort("in", [this](const Platform::MidiPacketList& packets) {
            for (const auto& packet : packets) {
                if (m_Found) {
                    std::lock_guard<std::mutex> hold(m_ReceivedLock);
                    m_Received.push_back(packet.data);
                }
                else
                    m_Host.QueueInput(packet.data);
            }
        });
        m_Host.SetOutput([this](const Bytes& message) {
            if (m_Destination != 0 && m_Output)
                m_Output->Send(m_Destination, {Platform::MidiPacket{0, message}});
        });
        return m_Output && m_Input;
    }

    // Scans the pairs whose name holds filter; the found pair stays connected.
    std::string Scan(const std::string& filter, int waitMs)
    {
        for (int d = 0; d < m_Session->NumberOfDestinations(); ++d) {
            const Platform::MidiObjectRef destination = m_Session->Destination(d);
            std::string name;
            m_Session->GetString(destination, Platform::MidiProperty::Name, name);
            const Platform::MidiObjectRef source = SourceNamed(name);
            if (source == 0 || name.find(filter) == std::string::npos)
                continue;
            m_Destination = destination;
            m_Input->Connect(source);
            const int request = m_Host.Scan(0, ControlSurface::SCAN_REQUEST);
            RunUntil(m_Loop, [this] { return m_Host.PendingInput() >= 15; }, waitMs);
            const int reply = m_Host.Scan(0, ControlSurface::SCAN_REPLY);
            Print("scan " + name + " " + std::to_string(request) + " " + std::to_string(reply));
            if (reply == 1) {
                m_Found = true;
                return name;
            }
            m_Destination = 0;
        }
        return {};
    }

    // What the device sent since the last call.
    std::vector<Bytes> TakeReceived()
    {
        std::vector<Bytes> out;
        std::lock_guard<std::mutex> hold(m_ReceivedLock);
        out.swap(m_Received);
        return out;
    }

private:
    Platform::MidiObjectRef SourceNamed(const std::string& name)
    {
        for (int s = 0; s < m_Session->NumberOfSources(); ++s) {
            std::string other;
            const Platform::MidiObjectRef source = m_Session->Source(s);
            if (m_Session->GetString(source, Platform::MidiProperty::Name, other) == Platform::MidiStatus::Ok &&
                other == name)
                return source;
        }
        return 0;
    }

    LogicHost::SurfaceHost& m_Host;
    Platform::RunLoop& m_Loop;
    std::unique_ptr<Platform::MidiSession> m_Session;
    std::unique_ptr<Platform::MidiOutputPort> m_Output;
    std::unique_ptr<Platform::MidiInputPort> m_Input;
    Platform::MidiObjectRef m_Destination = 0;
    std::atomic<bool> m_Found{false};
    std::mutex m_ReceivedLock;
    std::vector<Bytes> m_Received;  // read thread to the main thread
};

class Commands {
public:
    Commands(LogicHost::SurfaceHost& host, Platform::RunLoop& loop)
        : m_Host(host), m_Input(loop, [this](const std::string& line) { Run(line); })
    {
    }

private:
    void Run(const std::string& line)
    {
        std::istringstream in(line);
        std::string command, text;
        in >> command;
        int index = 0, request = 0;
        long long value = 0, minimum = 0, maximum = 0;
        if (command == "init_dev") {
            m_Host.Module().init_dev();
        } else if (command == "deinit_dev") {
            m_Host.Module().deinit_dev();
        } else if (command == "value" && in >> index >> value >> minimum >> maximum) {
            Print("result " + std::to_string(m_Host.Value(index, value, minimum, maximum)));
        } else if (command == "text" && in >> request >> index) {
            std::getline(in >> std::ws, text);
            m_Host.Text(ControlSurface::FeedbackRequest(request), index, text.c_str());
        } else if (command == "describe" && in >> index) {
            const std::uint8_t* record = m_Host.Describe(index);
            Print("description " + (record ? LogicHost::Hex(record, 204) : std::string("none")));
        } else if (command == "quit") {
            m_Input.Quit();
            return;
        } else if (!command.empty()) {
            Print("unknown " + line);
        }
        Print("ok " + command);
    }

    LogicHost::SurfaceHost& m_Host;
    CommandInput m_Input;
};

} // namespace

int main(int argc, char** argv)
{
    std::string module, filter;
    int waitMs = 1000, findMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc)
            filter = argv[++i];
        else if (arg == "--wait-ms" && i + 1 < argc)
            waitMs = std::atoi(argv[++i]);
        else if (arg == "--find-ms" && i + 1 < argc)
            findMs = std::atoi(argv[++i]);
        else
            module = arg;
    }
    if (module.empty()) {
        std::fprintf(stderr, "usage: logic-host [--port NAME] [--wait-ms MS] [--find-ms MS] MODULE\n");
        return 2;
    }
    LogicHost::SurfaceHost host(Print);
    if (!host.Load(module)) {
        std::fprintf(stderr, "logic-host: %s\n", host.Error().c_str());
        return 1;
    }
    const int result = host.InitMod();
    char version[16];
    std::snprintf(version, sizeof version, "0x%04X", host.Module().version);
    Print("init_mod " + std::to_string(result) + " version " + version);

    Platform::RunLoop& loop = Platform::RunLoop::Current();
    Discovery discovery(host, loop);
    if (!discovery.Open()) {
        Print("midi 0");
    } else {
        std::string found;
        RunUntil(loop, [&] { return !(found = discovery.Scan(filter, waitMs)).empty(); }, findMs);
        Print("found " + (found.empty() ? std::string("none") : found));
    }
    // What the device sends from now on is shown as it comes.
    const auto poll = loop.AddTimer(10, 10, [&discovery] {
        for (const Bytes& message : discovery.TakeReceived())
            Print("received " + LogicHost::Hex(message));
    });
    {
        Commands commands(host, loop);
        loop.Run();
    }
    loop.RemoveSource(poll);
    Print("bye");
    return 0;
}
