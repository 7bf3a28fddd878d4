#pragma once
// Test runs live beside a running system: the environment variable
// QUORVEL_TEST_NAMESPACE, set only by the tests and the scripts that run them, puts every
// machine-wide name (shared-memory blocks, socket paths, the client lock, the server's
// start lock) of that run apart. Unset, every name is the system's own.
#include <string>

namespace Platform {

// "" when unset; otherwise a tag of 1 to 6 letters and digits: the setting itself when it
// is one, else a hash of it (a socket path has room for six more characters). Any thread;
// read afresh on each call so that a test may set it before anything else runs.
std::string RunNamespace();

} // namespace Platform
