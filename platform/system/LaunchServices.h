#pragma once
// Finding an application by its bundle identifier, and its version as the metadata
// index reports it. There is no application database here: the applications folders
// (the system root's and the user's) are searched for a bundle whose Info.plist has the
// identifier, and the version is that Info.plist's short version string.
//
// Thread contract: any thread.
#include <string>

namespace Platform {

// The application bundle's path; "" when none is found.
std::string LSFindApplicationForInfo(const std::string& bundleIdentifier);
// The kMDItemVersion text of the item; "" when there is none.
std::string MDItemVersion(const std::string& path);

} // namespace Platform
