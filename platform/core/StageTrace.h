#pragma once
// Stamps of the stages a controller's move passes on its way to a client's parameter,
// for finding where its time goes. Off unless the environment's QUORVEL_STAGE_TRACE
// names a folder: then each process that opens the trace keeps its stamps in
// <folder>/<program>.<pid>, a file of records {CLOCK_MONOTONIC nanoseconds, stage} after
// a count, mapped into memory so that nothing is lost when the process is killed.
//
// Thread contract: Open once at start, before the threads that mark. Mark from any
// thread, the JACK process thread included: when off one relaxed load; when on one
// atomic add, a clock read (no system call) and two stores; no lock, no allocation.
// Marks past the file's room are dropped.
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::StageTrace {

enum Stage : std::uint32_t {
    kJackInput = 1,     // the JACK process callback found MIDI input on a port
    kInputQueued,       // the read thread hands it to a device's input queue
    kThreadWoke,        // the tick's thread came out of its wait with work
    kTickStart,         // a tick began (after the rest between early ticks)
    kTickSources,       // ... its run-loop sources and request flags were served
    kTickWindow,        // ... the view window's update was done
    kTickClients,       // ... the clients' events were handled
    kTickInputs,        // ... the devices' input was handled
    kTickEnd,           // ... the devices' updates and outputs were done
    kClientWrite,       // the server is about to write a parameter change to a client
    kClientWoke,        // the client's loop came out of its wait
    kClientParam,       // the client applied a parameter change
};

struct Record {
    std::uint64_t nanos;
    std::uint32_t stage;
    std::uint32_t unused;
};

// Starts the trace when QUORVEL_STAGE_TRACE is set; the program's name names the file.
void Open(const char* program);
void Mark(Stage stage);

// Every record of the files in the folder, oldest first (for the tool that reads them).
std::vector<Record> ReadAll(const std::string& folder);

} // namespace Platform::StageTrace
