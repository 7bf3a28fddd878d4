#pragma once
// A private JACK server for one test or one benchmark run. By default jackd with the
// dummy driver: "jackd -S -r -n <unique name> -d dummy", synchronous and without
// real-time scheduling. With PipeWire's libjack on LD_LIBRARY_PATH (or
// QUORVEL_TEST_JACK=pipewire) it is PipeWire's JACK instead: "pipewire" with a private XDG_RUNTIME_DIR (its socket
// "pipewire-0" there), no session manager; the test program itself must then
// run with PipeWire's libjack (LD_LIBRARY_PATH as pw-jack sets it; the test registration
// does this for the PipeWire run). Clients find either through JACK_DEFAULT_SERVER,
// which is set for the object's lifetime (child processes inherit it). Construction
// waits, bounded, until the server accepts clients (once more, with a fresh server, when
// the first takes none in time); destruction stops it (SIGTERM, then
// SIGKILL after a bounded wait) and clears what a killed server leaves in /dev/shm.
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
    enum class When { Now, Later };

    // periodFrames at 48 kHz: 256 frames is a cycle of 5.3 ms. With When::Later the name
    // is chosen and set, and the server starts with Start().
    explicit JackServer(int periodFrames = 256, When when = When::Now);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Whether the server came up and accepts clients.
    bool Running() const { return m_Running; }
    const std::string& Name() const { return m_Name; }
    // The server process while it runs.
    pid_t Pid() const { return m_Pid; }
    // "jackd" or "pipewire".
    static std::string Kind();
    // Starts the server under its name: the first time, or again after Stop or Kill.
    bool Start();
    // Stops the server now; JACK_DEFAULT_SERVER keeps naming it, so clients find none.
    void Stop();
    // Ends the server without a word, as a crash would (SIGKILL).
    void Kill();

    // JACK2 keeps its metadata in a Berkeley DB store in /dev/shm whose locks live in that
    // shared memory: a process killed in the middle of a metadata call (a read too) leaves
    // its lock held, and every later metadata call there waits for it for ever, a server's
    // own too (when a client leaves), so that the server takes no more clients. A server
    // that stops in order removes the store; one that is killed leaves it behind.
    // Removes the store, so that the next servers and clients make a fresh one; only in a
    // /dev/shm of the program's own (testing/TestNamespace.cpp) and while no server
    // object of the program lives. The caller knows that no JACK client it started lives
    // either. False when it removed nothing.
    static bool FreshMetadataStore();

private:
    // Starts the server under that name; false when it does not come up (then stopped).
    bool Start(const std::string& name);
    void End(int signal);

    std::string m_Name;
    std::string m_RuntimeDir;  // PipeWire's
    int m_PeriodFrames = 256;
    pid_t m_Pid = -1;
    bool m_Running = false;
    bool m_TimedOut = false;  // the last start ended at its bound, not with the server's exit
    bool m_HadDefault = false;
    std::string m_OldDefault;
    bool m_HadRuntimeDir = false;
    std::string m_OldRuntimeDir;
    static int s_Objects;
};

} // namespace Testing
