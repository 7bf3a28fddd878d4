#pragma once
// What any program costs on this machine that ticks every 5 ms and owns JACK MIDI ports,
// before it does any work: a thread that only sleeps 5 ms at a time, and a JACK client
// whose process callback only looks at its ports each cycle. Virtual machines and loaded
// machines wake threads dearly, so the programs' figures are read beside these, taken
// over the same seconds. Two such programs run side by side, each a process of its own
// as the server and the MIDI client program are (switching between processes costs more
// than between threads of one).
//
// Thread contract: made, read and destroyed on one thread, with JACK_DEFAULT_SERVER
// naming a running JACK server.
#include "CpuShare.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>

namespace Bench {

struct Floor {
    // Each a mean over the two programs.
    double tick = 0;  // % of one core: the 5 ms sleeper
    double jack = 0;  // % of one core: the JACK client's process thread; 0 when JACK failed
    double tickWakes = 0;  // per second
    double jackWakes = 0;
    double both = 0;  // % of one core: the two programs together, every thread
};

// The two floor programs, running from construction until destruction.
class FloorPrograms {
public:
    FloorPrograms();
    ~FloorPrograms();
    FloorPrograms(const FloorPrograms&) = delete;
    FloorPrograms& operator=(const FloorPrograms&) = delete;

    // Both started and said which threads they run.
    bool Started() const { return m_Started; }
    // Both JACK clients take part in JACK's cycle.
    bool JackRan() const { return m_JackRan; }

    // Every thread of both programs as it has run so far.
    struct Sample {
        std::map<pid_t, ThreadRun> runs[2];
    };
    Sample Take() const;
    // What the floor cost between two samples, wall nanoseconds apart.
    Floor Between(const Sample& before, const Sample& after, std::uint64_t wall) const;

private:
    class Program;
    std::unique_ptr<Program> m_Programs[2];
    bool m_Started = false;
    bool m_JackRan = false;
};

// The body of one floor program: this executable started with kFloorProgramOption. It
// says "floor <tick thread> <JACK thread>" (0 when JACK failed) and runs until its
// standard input ends.
constexpr const char* kFloorProgramOption = "--floor-program";
int FloorProgramMain();

} // namespace Bench
