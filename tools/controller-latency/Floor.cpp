#include "Floor.h"

#include "CpuShare.h"
#include "EndToEndSystem.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

extern char** environ;

namespace Bench {

namespace {

// A JACK client with a MIDI input and output, as the programs have, doing the least a
// MIDI reader and writer does each cycle.
class EmptyJackClient {
public:
    EmptyJackClient()
    {
        m_Client = jack_client_open("floor", JackNoStartServer, nullptr);
        if (m_Client == nullptr)
            return;
        m_In = jack_port_register(m_Client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_Out = jack_port_register(m_Client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (m_In == nullptr || m_Out == nullptr || jack_set_process_callback(m_Client, &Process, this) != 0 ||
            jack_activate(m_Client) != 0) {
            jack_client_close(m_Client);
            m_Client = nullptr;
        }
    }
    ~EmptyJackClient()
    {
        if (m_Client != nullptr)
            jack_client_close(m_Client);
    }
    EmptyJackClient(const EmptyJackClient&) = delete;
    EmptyJackClient& operator=(const EmptyJackClient&) = delete;

    // The process thread, once it has run; 0 before.
    pid_t Thread() const { return m_Thread; }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* client = static_cast<EmptyJackClient*>(self);
        if (client->m_Thread == 0)
            client->m_Thread = pid_t(gettid());
        jack_midi_get_event_count(jack_port_get_buffer(client->m_In, frames));
        jack_midi_clear_buffer(jack_port_get_buffer(client->m_Out, frames));
        return 0;
    }

    jack_client_t* m_Client = nullptr;
    jack_port_t* m_In = nullptr;
    jack_port_t* m_Out = nullptr;
    std::atomic<pid_t> m_Thread{0};
};

double Share(std::uint64_t ran, std::uint64_t wall)
{
    return 100.0 * double(ran) / double(wall);
}

ThreadRun RunOf(const std::map<pid_t, ThreadRun>& runs, pid_t tid)
{
    const auto it = runs.find(tid);
    return it == runs.end() ? ThreadRun{} : it->second;
}

} // namespace

int FloorProgramMain()
{
    std::atomic<bool> stop{false};
    std::atomic<pid_t> sleeperThread{0};
    std::thread sleeper([&] {
        sleeperThread = pid_t(gettid());
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    {
        EmptyJackClient jack;
        // Both threads have run once (JACK's first cycle comes within a period).
        for (int i = 0; i < 200 && (sleeperThread == 0 || jack.Thread() == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::printf("floor %d %d\n", int(sleeperThread), int(jack.Thread()));
        std::fflush(stdout);
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
    }
    stop = true;
    sleeper.join();
    return 0;
}

// One floor program started by this one, its standard input and output held here.
class FloorPrograms::Program {
public:
    Program()
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char self[] = "/proc/self/exe";
        std::string option = kFloorProgramOption;
        char* argv[] = {self, option.data(), nullptr};
        if (posix_spawn(&m_Pid, self, &actions, nullptr, argv, environ) != 0)
            m_Pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_Input = in[1];
        m_Output = out[0];
    }
    ~Program()
    {
        if (m_Input >= 0)
            close(m_Input);  // the program's signal to end
        if (m_Output >= 0)
            close(m_Output);
        if (m_Pid > 0)
            waitpid(m_Pid, nullptr, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits up to 10 s for the program's "floor" line; false when it did not come.
    bool WaitForStart()
    {
        if (m_Pid <= 0)
            return false;
        std::string line;
        const std::uint64_t end = EndToEnd::MonotonicNanos() + 10000000000ull;
        while (line.find('\n') == std::string::npos) {
            const std::uint64_t now = EndToEnd::MonotonicNanos();
            pollfd ready{m_Output, POLLIN, 0};
            if (now >= end || poll(&ready, 1, int((end - now) / 1000000) + 1) <= 0)
                return false;
            char bytes[64];
            const ssize_t n = read(m_Output, bytes, sizeof bytes);
            if (n <= 0)
                return false;
            line.append(bytes, std::size_t(n));
        }
        int tick = 0, jack = 0;
        if (std::sscanf(line.c_str(), "floor %d %d", &tick, &jack) != 2 || tick <= 0)
            return false;
        m_Tick = pid_t(tick);
        m_Jack = pid_t(jack);
        return true;
    }

    pid_t Pid() const { return m_Pid; }
    pid_t Tick() const { return m_Tick; }
    pid_t Jack() const { return m_Jack; }

private:
    pid_t m_Pid = 0;
    int m_Input = -1;
    int m_Output = -1;
    pid_t m_Tick = 0;
    pid_t m_Jack = 0;
};

FloorPrograms::FloorPrograms()
{
    for (auto& program : m_Programs)
        program = std::make_unique<Program>();
    m_Started = m_Programs[0]->WaitForStart() && m_Programs[1]->WaitForStart();
    m_JackRan = m_Started && m_Programs[0]->Jack() != 0 && m_Programs[1]->Jack() != 0;
}

FloorPrograms::~FloorPrograms() = default;

FloorPrograms::Sample FloorPrograms::Take() const
{
    Sample sample;
    for (int i = 0; i < 2; ++i)
        sample.runs[i] = ThreadRuns(m_Programs[i]->Pid());
    return sample;
}

Floor FloorPrograms::Between(const Sample& before, const Sample& after, std::uint64_t wall) const
{
    Floor floor;
    for (int i = 0; i < 2; ++i) {
        const Program& program = *m_Programs[i];
        const ThreadRun tickBefore = RunOf(before.runs[i], program.Tick());
        const ThreadRun tickAfter = RunOf(after.runs[i], program.Tick());
        floor.tick += Share(tickAfter.nanos - tickBefore.nanos, wall) / 2;
        floor.tickWakes += double(tickAfter.slices - tickBefore.slices) * 1e9 / double(wall) / 2;
        if (m_JackRan) {
            const ThreadRun jackBefore = RunOf(before.runs[i], program.Jack());
            const ThreadRun jackAfter = RunOf(after.runs[i], program.Jack());
            floor.jack += Share(jackAfter.nanos - jackBefore.nanos, wall) / 2;
            floor.jackWakes += double(jackAfter.slices - jackBefore.slices) * 1e9 / double(wall) / 2;
        }
        // Everything the program ran, as the programs' figures count every thread.
        for (const auto& [tid, run] : after.runs[i])
            floor.both += Share(run.nanos - RunOf(before.runs[i], tid).nanos, wall);
    }
    return floor;
}

} // namespace Bench
