#pragma once
// Starts a program that ends with the test that started it: the child gets SIGTERM when
// the starting thread ends, however it ends (a crash, the ctest time-out's SIGKILL). A
// test's servers, JACK servers and clients would otherwise run on after a failed test,
// beside every test that comes after it on the machine. SIGTERM lets a server remove its
// shared memory on the way out.
//
// Start a long-lived child only from the thread that lives as long as the test (the main
// thread of a test program): the signal follows that thread, not the process.
//
// Thread contract: one thread sets up and starts; the object holds no process.
#include <sys/types.h>

#include <string>
#include <vector>

namespace Testing {

class TiedSpawn {
public:
    // In the child, in the order given: descriptor from becomes descriptor to.
    void Dup(int from, int to);
    // In the child, in the order given: path opened with flags (O_CREAT makes it 0600)
    // becomes descriptor to.
    void Open(int to, const std::string& path, int flags);

    // Starts argv[0] (looked up on PATH when it holds no '/') with envp, or with this
    // process's environment when envp is null. The child's id, or -1 with errno set (ENOENT
    // when there is no such program) when it did not start; nothing is left running then.
    pid_t Start(char* const argv[], char* const envp[] = nullptr) const;

private:
    [[noreturn]] void RunChild(char* const argv[], char* const envp[], pid_t parent, int report) const;

    struct Action {
        int to;
        int from;          // -1: open path
        std::string path;
        int flags;
    };
    std::vector<Action> m_Actions;
};

} // namespace Testing
