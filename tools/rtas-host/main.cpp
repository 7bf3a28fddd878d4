// rtas-host: an RTAS host driven from standard input, so that tests (and a person) can
// play Pro Tools around a plug-in bundle, a wrapper among them, in a process of its own.
//
//   rtas-host [--set CONTROL VALUE]... BUNDLE
//
// It loads the bundle, prints "NewMachOPlugIn: <result>" (and ends with status 1 unless
// it is 0), makes one process instance of its first type, sets each --set control as a
// document's values are set when it opens, and prints "control <n>: <name>" for each
// control and then "ready". Control values are fractions of the control's 32-bit range
// (0 is its lowest value, 1 its highest). Every 5 ms it runs the event loop's timers, as
// Pro Tools' main thread does, and prints "changed <n> <value>" for every control whose
// value changed since it last looked. Commands, one per line:
//   set <n> <value>         the host's automation sets control n
//   get <n>                 prints "value <n> <value>"
//   quit                    frees the instance, closes the plug-in, prints "bye" and ends
//                           (also at end of input)
#include "RtasHost.h"
#include "platform/hosts/audiounit/AudioUnitInterface.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A control's 32-bit value as a fraction of its range, and back.
double Fraction(std::int32_t value)
{
    return (double(value) + 2147483648.0) / 4294967295.0;
}

std::int32_t ControlValue(double fraction)
{
    return std::int32_t(std::min(std::max(fraction, 0.0), 1.0) * 4294967295.0 - 2147483648.0);
}

// The one process instance and the routines the host calls on it.
class Instance {
public:
    explicit Instance(RtasHost& host) : m_Host(host) {}

    bool Make()
    {
        std::uint32_t entry[3] = {0, 0, 0};
        if (const auto typeEntry = m_Host.Get<Rtas::TypeEntryProc>(Rtas::kGetTypeEntry))
            typeEntry(1, entry);
        m_Key1 = entry[2];
        const auto instantiate = m_Host.Get<Rtas::InstantiateProc>(Rtas::kInstantiateProcess);
        m_Made = instantiate != nullptr && instantiate(m_Key1, &m_Key2) == 0;
        return m_Made;
    }

    void Free()
    {
        if (const auto free = m_Host.Get<Rtas::KeysProc>(Rtas::kFreeProcess); free != nullptr && m_Made)
            free(m_Key1, m_Key2);
        m_Made = false;
    }

    int Controls()
    {
        const auto count = m_Host.Get<Rtas::KeysProc>(Rtas::kGetNumControls);
        return count != nullptr ? count(m_Key1, m_Key2) : 0;
    }

    std::string Name(int control)
    {
        char text[33] = {};
        if (const auto name = m_Host.Get<Rtas::GetControlNameProc>(Rtas::kGetControlName))
            name(m_Key1, m_Key2, control, text, 32, 0);
        return text;
    }

    double Get(int control)
    {
        std::int32_t value = 0;
        if (const auto get = m_Host.Get<Rtas::GetControlValueProc>(Rtas::kGetControlValue))
            get(m_Key1, m_Key2, control, &value);
        return Fraction(value);
    }

    void Set(int control, double value)
    {
        if (const auto set = m_Host.Get<Rtas::SetControlValueProc>(Rtas::kSetControlValue))
            set(m_Key1, m_Key2, control, ControlValue(value));
    }

    // Says each control whose value changed since the last look.
    void SayChanges()
    {
        for (int control = 1, n = Controls(); control <= n; ++control) {
            const double value = Get(control);
            auto [seen, first] = m_Seen.emplace(control, value);
            if (!first && seen->second != value)
                Say("changed " + std::to_string(control) + " " + std::to_string(value));
            seen->second = value;
        }
    }

private:
    RtasHost& m_Host;
    Rtas::Key1 m_Key1 = 0;
    Rtas::Key2 m_Key2 = 0;
    bool m_Made = false;
    std::map<int, double> m_Seen;
};

// false ends the session.
bool Command(Instance& instance, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    int control = 0;
    double value = 0.0;
    words >> command;
    if (command == "quit")
        return false;
    if (command == "set" && words >> control >> value)
        instance.Set(control, value);
    else if (command == "get" && words >> control)
        Say("value " + std::to_string(control) + " " + std::to_string(instance.Get(control)));
    else if (!command.empty())
        Say("unknown " + line);
    return true;
}

// Reads and carries out the commands, running the timers between them, until the end.
void Serve(Instance& instance)
{
    std::string pending;
    for (bool more = true; more;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 5) > 0) {
            char buffer[512];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending.append(buffer, std::size_t(n));
            for (auto end = pending.find('\n'); more && end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                more = Command(instance, line);
            }
        }
        RunCurrentEventLoop(0);
        instance.SayChanges();
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<int, double>> settings;
    int at = 1;
    for (; at + 2 < argc && std::string(argv[at]) == "--set"; at += 3)
        settings.emplace_back(std::atoi(argv[at + 1]), std::atof(argv[at + 2]));
    if (at + 1 != argc) {
        std::fprintf(stderr, "usage: rtas-host [--set CONTROL VALUE]... BUNDLE\n");
        return 2;
    }
    RtasHost host;
    const Rtas::Result loaded = host.Load(argv[at]);
    Say("NewMachOPlugIn: " + std::to_string(loaded));
    if (loaded != 0)
        return 1;
    host.KeepLoaded();
    Instance instance(host);
    if (!instance.Make())
        return 1;
    for (const auto& [control, value] : settings)
        instance.Set(control, value);
    for (int control = 1, n = instance.Controls(); control <= n; ++control)
        Say("control " + std::to_string(control) + ": " + instance.Name(control));
    instance.SayChanges();
    Say("ready");
    Serve(instance);
    instance.Free();
    host.Close();
    Say("bye");
    return 0;
}
