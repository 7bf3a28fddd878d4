#pragma once
// The id of a child process that has ended and been reaped: a process id that is
// certainly not alive (until the system reuses it).
#include <string>
#include <vector>

namespace Testing {

int DeadProcessId();
// The id of a child process that connected to the UNIX socket at path, then ended and
// was reaped: the listener sees a peer whose credentials name a dead process. -1 when
// the child could not connect.
int DeadPeerOf(const std::string& path);
// A child process that connected to each UNIX socket of paths (a host of many clients)
// and then waits until it is killed; the caller kills and reaps it. -1 when it could not
// be made.
int LivePeerOf(const std::vector<std::string>& paths);

} // namespace Testing
