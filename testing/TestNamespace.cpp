// Compiled into every test program: before anything runs, the process gets a namespace of
// its own for the machine-wide names (platform/core/RunNamespace.h), so that tests run
// beside a running system, beside other builds' tests and beside each other. Programs the
// test starts inherit it; a namespace already set (by scripts/test or a parent test) stays.
#include "platform/core/RunNamespace.h"
#include "platform/core/RunningSystem.h"
#include "platform/core/UserObjects.h"

#include <sched.h>
#include <sys/mount.h>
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
        Platform::RemoveUserObject(name);
    // A server of the run that was killed leaves its record and its socket in the
    // runtime folder.
    for (const std::string& left : {Platform::RunningSystemRecordPath(), Platform::RunningSystemSocketPath()})
        if (!left.empty())
            unlink(left.c_str());
}

// JACK keeps the properties of the clients and ports of every server of a user (the model
// and the port names a controller is known by) in one store in /dev/shm, under ids that
// each server counts from the same start: a client or port that ends on any other server
// on the machine (another run's tests, a running system) deletes those of ours with the
// same id. A test program that starts JACK servers gets a /dev/shm of its own where it
// may (as root); its servers and programs inherit it.
void KeepSharedMemoryApart()
{
#ifdef QUORVEL_TEST_PRIVATE_SHM
    if (unshare(CLONE_NEWNS) != 0)
        return;
    // Private first, so that the new mount stays in this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0)
        setenv("QUORVEL_TEST_OWN_SHM", "1", 1);  // what is in it may be cleared (testing/JackServer.h)
#endif
}

struct TestNamespace {
    TestNamespace()
    {
        // The user's files follow HOME, which tests point at folders of their own.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        if (std::getenv("QUORVEL_TEST_NAMESPACE") != nullptr)
            return;
        KeepSharedMemoryApart();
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
