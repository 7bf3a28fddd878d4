#pragma once
// Installing and removing the privileged helper tool. The system's daemon manager is not
// here: blessing starts the tool shipped in the application bundle at
// <bundle>/Contents/Library/LaunchServices/<label> as a detached process of the user, and
// waits until its socket answers; removing asks the running tool (its pid file in the
// socket's private folder) to end and waits for it.
//
// The tool started is the caller's own: it ends when the process that started it ends,
// and a tool found running that another build, home or system root started is replaced.
#include "platform/security/Authorization.h"

#include <string>

namespace Platform {

// The private folder of the user's helper sockets and pid files (mode 0700): inside the
// user's runtime folder ($XDG_RUNTIME_DIR) when it is one only the user may enter, else
// in /tmp under the user's id.
std::string HelperToolFolder();
// Makes the folder when missing; false, with why in error, when it is not private.
bool MakeHelperToolFolder(std::string* error);
// What tells one running tool from another: the tool's file (device, inode, time), the
// home and the system root it serves.
std::string HelperToolIdentity(const std::string& toolFile);
// The file in the folder where a running tool keeps its identity, and its pid file.
std::string HelperToolIdentityFile(const std::string& label);
std::string HelperToolPidFile(const std::string& label);
// The helper's socket for the label in that folder.
std::string HelperToolSocket(const std::string& label);

// True when the tool runs and answers; on failure error holds why.
bool SMJobBless(const std::string& bundlePath, const std::string& label, AuthorizationRef auth, std::string* error);
// True when no tool of the label runs any more.
bool SMJobRemove(const std::string& label, AuthorizationRef auth, std::string* error);

} // namespace Platform
