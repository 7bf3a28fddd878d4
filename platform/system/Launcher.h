#pragma once
// Starting applications and opening links. A launched program is detached: it outlives
// the caller and is never waited for.
#include <functional>
#include <string>
#include <vector>

namespace Platform {

// Starts an application bundle ("X.app" runs X.app/Contents/MacOS/X) or an executable,
// with the given arguments. Paths under /Applications and /Library are taken under the
// system root. False when there is nothing executable at the path. Any thread.
bool LaunchApplication(const std::string& path, const std::vector<std::string>& args = {});

// Opens a web link with the desktop's handler (xdg-open). Any thread.
bool OpenURL(const std::string& url);

// Tests: every launch and link goes to the hook instead (program and arguments; for a
// link the program is "xdg-open"); its result is the launch's result. Empty: real launches.
using LaunchHook = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void SetLaunchHook(LaunchHook hook);

} // namespace Platform
