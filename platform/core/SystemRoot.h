#pragma once
// The system disk's folders (/Applications, /Library) lie under one system root: the
// environment variable QUORVEL_ROOT when set, else the install prefix compiled in.
// Only the platform stand-ins call these; the rest of the system uses macOS-style paths.
#include <string>

namespace Platform {

// The root without a trailing slash ("" for the real "/"). Any thread.
std::string SystemRoot();
// Maps "/Applications/..." and "/Library/..." under the root; other paths are returned unchanged.
std::string ResolveSystemPath(const std::string& path);

} // namespace Platform
