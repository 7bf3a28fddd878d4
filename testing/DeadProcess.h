#pragma once
// The id of a child process that has ended and been reaped: a process id that is
// certainly not alive (until the system reuses it).
namespace Testing {

int DeadProcessId();

} // namespace Testing
