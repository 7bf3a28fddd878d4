#pragma once
// Root passes every permission check: for the scope, the calling thread does without the
// capabilities that let it, so that an unreadable file or a read-only folder holds for it
// as it does for a user. The capabilities come back at the end of the scope.
//
// Thread contract: only the thread that made the object is affected; it ends the scope.
namespace Testing {

class HonourFilePermissions {
public:
    HonourFilePermissions();
    ~HonourFilePermissions();
    HonourFilePermissions(const HonourFilePermissions&) = delete;
    HonourFilePermissions& operator=(const HonourFilePermissions&) = delete;

private:
    unsigned m_Effective[2] = {0, 0};
    bool m_Dropped = false;
};

} // namespace Testing
