#pragma once
// The system's folder in the user's runtime folder ($XDG_RUNTIME_DIR/quorvel): files that
// live only while the user's session does (the running server's record, sockets).
#include <string>

namespace Platform {

// The folder, made (mode 0700) when missing; "" when XDG_RUNTIME_DIR is unset or not an
// absolute path, or the folder is not a directory of this user's that only the user may
// write to. Any thread.
std::string UserRuntimeFolder();

// Whether the folder is a real directory (not a link) of this user's that nobody else may
// enter or write to: a runtime folder or one for sockets. Any thread.
bool IsPrivateFolder(const std::string& folder);

} // namespace Platform
