// Compiled into every test program: before anything runs, the process gets a namespace of
// its own for the machine-wide names (platform/core/RunNamespace.h), so that tests run
// beside a running system, beside other builds' tests and beside each other. Programs the
// test starts inherit it; a namespace already set (by scripts/test or a parent test) stays.
#include "platform/core/RunNamespace.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The names the system gives its machine-wide objects under a namespace; the process that
// chose the namespace removes what its tests left, so that runs leave no litter behind.
void RemoveNamespaceObjects()
{
    const std::string tag = Platform::RunNamespace();
    if (tag.empty())
        return;
    for (const std::string& name : {"QuorvelServer." + tag + ".0", "QuorvelServer." + tag + ".83",
                                    "QuorvelServer." + tag + ".Start", "HaldmereQuorvelClient." + tag})
        shm_unlink(name.c_str());
}

struct TestNamespace {
    TestNamespace()
    {
        if (std::getenv("QUORVEL_TEST_NAMESPACE") != nullptr)
            return;
        const std::string run = std::string(QUORVEL_TEST_BUILD_DIR) + ":" + std::to_string(getpid());
        setenv("QUORVEL_TEST_NAMESPACE", run.c_str(), 1);
        const pid_t owner = getpid();
        static pid_t s_Owner = owner;
        std::atexit([] {
            if (getpid() == s_Owner)  // not in a forked child that exits normally
                RemoveNamespaceObjects();
        });
    }
} g_TestNamespace;

} // namespace
