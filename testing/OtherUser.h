#pragma once
// Programs run as other users of the machine, for tests of several users at once (as root):
// through setpriv, with the user's own id as its group and no other groups.
//
// Thread contract: free functions; one thread starts and finishes a child.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace Testing {

// The command line that runs command (its program's path first) as the user.
std::vector<std::string> AsUser(uid_t uid, const std::vector<std::string>& command);

// Whether this process may run programs as other users, and the program at path lies
// within their reach; why not, when not.
bool MayRunAsOtherUser(uid_t uid, const std::string& path, std::string& why);

// Starts the command (its program's path first) as a child of this process; its pid.
pid_t StartCommand(const std::vector<std::string>& command);

// The child's exit status; -1 when it ended by a signal, or did not end within limit (then
// it is killed).
int FinishCommand(pid_t child, std::chrono::seconds limit);

} // namespace Testing
