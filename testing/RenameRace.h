#pragma once
// A plug-in editor's watch renames its instance on a thread of its own while the host or
// the connection reads the name: save runs on a thread of this function's own, giving the
// two names in turn, while read runs here, until both names were read and the watch
// renamed many times over (or far longer on a machine that runs one thread at a time).
// Every name read, each once: exactly the two when no reader ever sees part of one name
// and part of the other.
#include <functional>
#include <set>
#include <string>

namespace Testing {

std::set<std::string> NamesReadWhileRenamed(const std::string (&names)[2],
                                            const std::function<void(const char* name)>& save,
                                            const std::function<void(std::set<std::string>& seen)>& read);

} // namespace Testing
