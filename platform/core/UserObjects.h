#pragma once
// The folder that makes the system's named objects (the shared-memory blocks and the
// locks that processes open by name) this user's own: "$XDG_RUNTIME_DIR/quorvel" in the
// user's runtime folder, or, where the session has no runtime folder of this user's,
// "/dev/shm/quorvel-<uid>". Each is a folder of this user's that nobody else may enter,
// so another user can neither open, lock, block nor make a name in it, and what a user
// left there after a crash only that user takes over. The second could be made first by
// another user: that is found and said, never used.
//
// Thread contract: free functions, any thread; the folder is looked up afresh on each
// call, so that a test may set the variables before anything runs.
#include <string>

namespace Platform {

// The folder's path; "" when there is none to use, with why (when given) saying why.
std::string UserObjectFolder(std::string* why = nullptr);

// The object's path in the folder, for messages and tests; "" when there is no folder.
std::string UserObjectPath(const std::string& name);

// Opens the object read-write, with create making it (mode 0600) when it is missing; it
// is always a regular file of this user's, never followed through a link. The descriptor
// (closed on exec), or -1 with errno set: ENOENT when it is missing, EACCES when the folder
// is not this user's alone (said once on standard error, with what to do).
int OpenUserObject(const std::string& name, bool create);

// Removes the object's name; the objects already open stay usable. Whether it was there.
bool RemoveUserObject(const std::string& name);

} // namespace Platform
