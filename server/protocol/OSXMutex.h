#pragma once
// A lock between processes: the one that serialises registry requests across every
// client process, under the name "HaldmereQuorvelClient", and the one a server holds
// for its whole life so that no second server starts beside it. It is an advisory lock
// on a named object in the user's own folder (platform/core/UserObjects.h), where no other
// user can make, take or hold it, and the system releases it when its holder dies: a
// client that crashes in the middle of a request never wedges the clients of other
// processes, and a server that crashed never keeps the next one from starting.
//
// Thread contract: each object is one holder; objects of one process exclude each other
// like those of different processes. Lock and Unlock on one object are called by one
// thread at a time.
#include "midi/ProcessLocks.h"

#include <string>

namespace Process {

class OSXMutex final : public IMutex {
public:
    // Opens (creating when absent) the named object of this user's. Throws
    // GeneralError "unable to open semaphore "<name>" - errno <n>" when it cannot.
    explicit OSXMutex(const std::string& name);
    // Closes the handle, which releases a lock still held.
    ~OSXMutex() override;
    OSXMutex(const OSXMutex&) = delete;
    OSXMutex& operator=(const OSXMutex&) = delete;

    // Tries every 10 ms; with ms > 0 gives up after ms / 10 failed tries, else never.
    bool Lock(int ms) override;
    void Unlock() override;

private:
    bool TryLock();

    int m_Fd = -1;
};

// The named lock of the client library. Caller deletes.
IMutex* CreateIMutex(const char* name);

} // namespace Process
