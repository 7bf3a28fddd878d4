#pragma once
// The id of a child process that has ended and been reaped: a process id that is
// certainly not alive (until the system reuses it).
#include <string>

namespace Testing {

int DeadProcessId();
// The id of a child process that connected to the UNIX socket at path, then ended and
// was reaped: the listener sees a peer whose credentials name a dead process. -1 when
// the child could not connect.
int DeadPeerOf(const std::string& path);

} // namespace Testing
