// test-client: one client bound to the client library through the connector, exactly as
// a wrapper binds it, driven from standard input so that tests can play the host.
//
//   test-client [--name N] [--mfr M] [--type T] [--save-name S] [--instance I]
//               [--params COUNT | --param-names A,B,...] [--presets COUNT]
//               [--transports MASK] [--guid {GUID}] [--update-ms MS] [--update-at-once 0|1]
//               [--timestamps 0|1] [--await-open SECONDS]
//
// Update runs every MS milliseconds (10), and with --update-at-once 1 also as soon as the
// loop served something, as a wrapper's own thread updates when the server has written.
//
// Initialize returns before a server busy with its start has taken the client, as in a
// host; with --await-open the program first runs its loop until the server asked for a
// parameter's description (it has opened the client), for at most SECONDS, so that a test
// that reads "initialize 1" may go on at once to what the server shows of the client.
//
// It prints "status <connection status>" and "initialize <0|1>", then one line for
// everything the server does ("set <index> <value>", with --timestamps 1 followed by
// " @<CLOCK_MONOTONIC nanoseconds>" of the moment the value was applied, "touch <index> <0|1>",
// "preset <n>", "transport <t> <value>", "instance <name>"). Commands, one per line:
//   param <index> <value>   the host changes a parameter and reports it
//   info <index>            the parameter's description changed
//   count <n>               the number of parameters changed
//   preset <n> [name]       the client's current preset (seen by the next poll)
//   transport <t> <value>   the host's transport changed
//   instance <name>         the instance was renamed
//   save <{GUID}>           the host saves its project: the instance's map is kept
//   load <{GUID}>           the host loads its project: the instance's map comes back
//   focus                   ask the server for focus
//   learn <0|1> [once]      switch learning
//   quorvel <0|1>           switch mapping
//   state                   print "state quorvel <0|1> learn <0|1> once <0|1>"
//   stall <ms>              print "stalling", then neither read nor update for that long
//                           (a host that leaves the plug-in alone)
//   quit                    give the connection back and end (also at end of input)
#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "CommandInput.h"
#include "TestClient.h"
#include "platform/core/HostTime.h"
#include "platform/core/RunLoop.h"
#include "platform/core/StageTrace.h"
#include "platform/core/WakeLatency.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

struct Options {
    TestClient::Settings settings;
    int updateMs = 10;
    bool updateAtOnce = false;
    int awaitOpenSeconds = 0;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    int params = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "test-client: %s needs a value\n", option.c_str());
            return false;
        }
        const std::string value = argv[++i];
        TestClient::Settings& s = options.settings;
        if (option == "--name")
            s.name = value;
        else if (option == "--mfr")
            s.mfr = value;
        else if (option == "--type")
            s.type = value;
        else if (option == "--save-name")
            s.saveName = value;
        else if (option == "--instance")
            s.instanceName = value;
        else if (option == "--params")
            params = std::atoi(value.c_str());
        else if (option == "--param-names") {
            std::istringstream names(value);
            for (std::string name; std::getline(names, name, ',');)
                s.paramNames.push_back(name);
        } else if (option == "--presets")
            s.presets = std::atoi(value.c_str());
        else if (option == "--transports")
            s.transports = unsigned(std::strtoul(value.c_str(), nullptr, 0));
        else if (option == "--guid")
            s.guid = Quorvel::GUID(value.c_str());
        else if (option == "--update-ms")
            options.updateMs = std::max(1, std::atoi(value.c_str()));
        else if (option == "--update-at-once")
            options.updateAtOnce = value == "1";
        else if (option == "--await-open")
            options.awaitOpenSeconds = std::max(0, std::atoi(value.c_str()));
        else if (option == "--timestamps")
            s.timestamps = value == "1";
        else {
            std::fprintf(stderr, "test-client: unknown option %s\n", option.c_str());
            return false;
        }
    }
    for (int i = int(options.settings.paramNames.size()); i < params; ++i)
        options.settings.paramNames.push_back("Param " + std::to_string(i + 1));
    return true;
}

// Carries out each whole line of standard input.
class Commands {
public:
    Commands(TestClient& client, Quorvel::Connection& connection, Platform::RunLoop& loop)
        : m_Client(client), m_Connection(connection), m_Input(loop, [this](const std::string& line) { Run(line); })
    {
    }

    bool Reading() const { return m_Input.Reading(); }

private:
    void Quit() { m_Input.Quit(); }

    void Run(const std::string& line)
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        int index = 0, flag = 0;
        float value = 0;
        std::string word;
        if (command == "param" && in >> index >> value) {
            m_Client.SetValue(index, value);
            m_Connection.SendEvent(index, false);
        } else if (command == "info" && in >> index) {
            m_Connection.ParamInfoChanged(index);
        } else if (command == "count" && in >> index) {
            m_Client.SetNumParams(index);
            m_Connection.ParamCountChanged();
        } else if (command == "preset" && in >> index) {
            std::string name;
            std::getline(in >> std::ws, name);
            m_Client.SetReportedPreset(index, name);
        } else if (command == "transport" && in >> index >> value) {
            m_Connection.SendTransport(_Transport(index), value);
        } else if (command == "instance") {
            std::string name;
            std::getline(in >> std::ws, name);
            m_Client.SetInstanceName(name);
            m_Connection.InstanceNameChanged();
        } else if ((command == "save" || command == "load") && in >> word) {
            const Quorvel::GUID instance(word.c_str());
            if (command == "save")
                m_Connection.SaveInstanceGUID(instance);
            else
                m_Connection.LoadInstanceGUID(instance);
        } else if (command == "focus") {
            m_Connection.SetAutoFocus();
        } else if (command == "learn" && in >> flag) {
            std::string once;
            in >> once;
            m_Connection.EnableLearn(flag != 0, once == "once");
        } else if (command == "quorvel" && in >> flag) {
            m_Connection.EnableQuorvel(flag != 0);
        } else if (command == "state") {
            std::printf("state quorvel %d learn %d once %d\n", m_Connection.Quorvel(), m_Connection.Learn(),
                        m_Connection.LearnOnce());
        } else if (command == "stall" && in >> index) {
            std::printf("stalling\n");
            std::fflush(stdout);
            usleep(useconds_t(index) * 1000);
        } else if (command == "quit") {
            Quit();
            return;
        } else if (!command.empty()) {
            std::printf("unknown %s\n", line.c_str());
        }
        std::printf("ok %s\n", command.c_str());
        std::fflush(stdout);
    }

    TestClient& m_Client;
    Quorvel::Connection& m_Connection;
    CommandInput m_Input;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    Platform::StageTrace::Open("test-client");
    TestClient client(options.settings, stdout);
    QuorvelConnectionStatus status;
    Quorvel::Connection* connection = Quorvel::Connect(&client, &status);
    client.SetConnection(connection);
    std::printf("status %d\n", int(status));
    const bool initialized = connection->Initialize();

    // The connection's sockets are served by this thread's loop, as a host's main
    // thread serves them; the host's idle timer drives Update.
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    const auto update = loop.AddTimer(options.updateMs, options.updateMs, [connection] { connection->Update(); });
    if (initialized && options.awaitOpenSeconds > 0 && client.GetNumParams() > 0) {
        const std::uint64_t end = Platform::HostTimeNanos() + std::uint64_t(options.awaitOpenSeconds) * 1000000000ull;
        while (!client.Asked() && Platform::HostTimeNanos() < end)
            loop.RunOnce(50);
    }
    std::printf("initialize %d\n", initialized ? 1 : 0);
    std::fflush(stdout);
    {
        Commands commands(client, *connection, loop);
        if (options.updateAtOnce) {
            // As a wrapper's own connection thread asks.
            Platform::RequestShortWakeLatency();
            while (commands.Reading())
                if (loop.RunOnce(-1)) {
                    Platform::StageTrace::Mark(Platform::StageTrace::kClientWoke);
                    connection->Update();
                }
        } else {
            loop.Run();
        }
    }
    loop.RemoveSource(update);
    Quorvel::Disconnect(connection);
    std::printf("bye\n");
    return 0;
}
