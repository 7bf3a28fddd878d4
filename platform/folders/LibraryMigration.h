#pragma once
// The user's files once lay under ~/Library as on the platform the system came from; on
// Linux they lie in the XDG folders. What of the system's own is still under an old
// folder moves over; nothing else there is touched.
#include <string>

namespace Platform {

// Moves the entry `name` (a file or a folder) of the folder `from`, a path of folder names
// relative to `base` that follows no link, into the folder `to`; a folder merges entry by
// entry with a folder of the same name there. An entry that exists on both sides stays
// where it is in `from`: neither file is ever replaced or lost. The folders of `from` the
// move emptied are removed (base never). False, with nothing done, when `from` holds no
// such entry or `to` is no folder. Any thread; safe beside another process doing the same.
bool MoveEntry(const std::string& base, const std::string& from, const std::string& name, const std::string& to);

} // namespace Platform
