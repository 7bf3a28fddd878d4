#pragma once
// A private JACK server with the dummy driver, for one test or one benchmark run:
// "jackd -S -r -n <unique name> -d dummy", synchronous and without real-time scheduling. Clients find it through JACK_DEFAULT_SERVER, which
// is set for the object's lifetime (child processes inherit it). Construction waits,
// bounded, until the server accepts clients; destruction stops it (SIGTERM, then SIGKILL
// after a bounded wait) and clears what a killed server leaves in /dev/shm.
//
// JACK keeps the metadata of every server of a user in one store in /dev/shm, so tests
// that start a server take `LOCKS jack` (quorvel_add_test) and do not run at the same
// time; such a test program also gets a /dev/shm of its own where it can
// (testing/TestNamespace.cpp), apart from other runs and from a running system.
// Code that uses this links libjack (PkgConfig::JACK, which quorvel_testing carries).
//
// Thread contract: one thread makes, asks and destroys the object.
#include <string>
#include <sys/types.h>

namespace Testing {

class JackServer {
public:
    // periodFrames at 48 kHz: 256 frames is a cycle of 5.3 ms.
    explicit JackServer(int periodFrames = 256);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Whether the server came up and accepts clients.
    bool Running() const { return m_Running; }
    const std::string& Name() const { return m_Name; }
    // Stops the server now; JACK_DEFAULT_SERVER keeps naming it, so clients find none.
    void Stop();

private:
    // Starts jackd under that name; false when it does not come up (then stopped).
    bool Start(const std::string& name, int periodFrames);

    std::string m_Name;
    pid_t m_Pid = -1;
    bool m_Running = false;
    bool m_HadDefault = false;
    std::string m_OldDefault;
};

} // namespace Testing
