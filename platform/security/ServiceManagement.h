#pragma once
// Installing and removing the privileged helper tool. The system's daemon manager is not
// here: blessing starts the tool shipped in the application bundle at
// <bundle>/Contents/Library/LaunchServices/<label> as a detached process of the user, and
// waits until its socket answers; removing asks the running tool (its pid file in the
// socket's private folder) to end and waits for it.
#include "platform/security/Authorization.h"

#include <string>

namespace Platform {

// The private folder of the user's helper sockets and pid files (mode 0700; made by the tool).
std::string HelperToolFolder();
// The helper's socket for the label in that folder.
std::string HelperToolSocket(const std::string& label);
// Whether the folder exists as a real directory of this user that nobody else may enter.
bool HelperToolFolderIsPrivate(const std::string& folder);

// True when the tool runs and answers; on failure error holds why.
bool SMJobBless(const std::string& bundlePath, const std::string& label, AuthorizationRef auth, std::string* error);
// True when no tool of the label runs any more.
bool SMJobRemove(const std::string& label, AuthorizationRef auth, std::string* error);

} // namespace Platform
