#pragma once
// Why the last change of plug-in files failed, in words the user can act on. The helper
// client and the plug-in managers name the first cause of a failure here; whoever shows
// the failure takes it, and drops what an earlier call left before the call whose failure
// it reports. Each thread keeps its own: the setup sheet wraps on a thread of its own
// while the main thread may work a table.
//
// Thread contract: any thread; each sees only what it named itself.
#include <string>

namespace FailureReason {

// Names the cause, unless one is named already and not yet taken: the first cause counts,
// not what failed while cleaning up after it.
void Set(const std::string& why);
// The cause named since the last Take, and forgets it; "" when none.
std::string Take();
// The same as the user reads it: a failure that named no cause says so.
std::string TakeToSay();

} // namespace FailureReason
