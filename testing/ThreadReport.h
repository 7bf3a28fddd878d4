#pragma once
// For a failure's report, on the test's error stream: what a process that hung or went
// silent is doing.
#include <sys/types.h>

#include <string>

namespace Testing {

// Where each of the process's threads waits in the kernel, how often each woke in two
// seconds (a JACK process thread that is run wakes every cycle), and their stacks.
void ReportThreads(pid_t process, const std::string& whose);

// On PipeWire (a server socket in XDG_RUNTIME_DIR): every node and link of the graph with
// its state (a node that never finishes its cycle holds every node downstream of it).
void ReportPipeWireGraph();

} // namespace Testing
