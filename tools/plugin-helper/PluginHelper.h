#pragma once
// The privileged helper tool's work: the five commands of the helper protocol, limited
// to the places the plug-in managers change. It serves only the user it runs as; a path
// is taken only when it lies inside a hosts' plug-in folder or a DAW bundle's plug-in or
// components folder (a source may also lie in the server's resources), and every name
// below that folder is walked without following a link (CheckedFolder.h).
#include "platform/plist/PropertyList.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace PluginHelper {

// The folders a command may change, as the folder layer spells them (the managers send
// paths in that spelling); a path also matches a folder's resolved spelling, so a plug-in
// folder that is itself a link is taken either way. Recomputed on each call.
std::vector<std::string> AllowedFolders();
// The path with its existing part resolved; "" when a component is "." or "..", or it is empty.
std::string Resolve(const std::string& path);

// Carries out one request; the response dictionary (result and error code).
std::unique_ptr<Platform::PropertyList> Handle(const Platform::PropertyList& request);

// Answers the one request a client sends on the connection: from the user the helper runs
// as only; a request that is not a property list gets error -4960, one that cannot be
// read whole no answer. The caller closes the connection.
void ServeConnection(int fd);

// Serves the socket of the label until SIGTERM, or until the owner process (when not 0)
// ends; the process's exit status.
int Serve(const std::string& label, pid_t owner);

} // namespace PluginHelper
