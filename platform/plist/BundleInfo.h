#pragma once
// What a program learns of bundles by their Info.plist: the bundle it runs from (the
// "X.app" or "X.bundle" folder around its executable), a bundle loaded into the process
// found by its identifier, and a bundle's string values.
//
// Thread contract: any thread; nothing is cached.
#include <optional>
#include <string>

namespace Platform {

// The folder of the bundle whose Contents/MacOS holds the running program; "" when the
// program does not run from a bundle.
std::string MainBundlePath();
// The bundle folder around a code file (".../X.bundle/Contents/MacOS/X"); "" when none.
std::string BundleOfExecutable(const std::string& executable);
// A string value of the bundle's Contents/Info.plist; nothing when the file or key is missing.
std::optional<std::string> BundleInfoString(const std::string& bundlePath, const std::string& key);
// The folder of the main bundle or of a bundle whose code is loaded, whose
// "CFBundleIdentifier" is identifier; "" when there is none.
std::string FindBundleWithIdentifier(const std::string& identifier);

} // namespace Platform
