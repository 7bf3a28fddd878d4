#pragma once
// The server process's entry: the system-version gate, the re-open handler, and the
// application's run. Returns 0 in every case. Main thread.
int QuorvelServerMain(int argc, char** argv);
