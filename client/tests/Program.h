#pragma once
// A program of the system started with a home and system root of its own, its standard
// input and output on pipes so that a test can talk to it line by line. A program still
// running at the end is killed (the watchdog).
#include <sys/types.h>

#include <string>
#include <vector>

namespace ClientTests {

class Program {
public:
    // An empty root leaves QUORVEL_ROOT unset, as on a desktop.
    Program(const std::string& path, const std::vector<std::string>& args, const std::string& home,
            const std::string& root);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_Pid; }
    // Takes in what the program has written so far first (see TakeIn).
    void WriteLine(const std::string& line);
    // Reads lines until one starts with prefix and returns it; "" after the watchdog's
    // seconds or at the end of the output. Every line read is kept in Output().
    std::string ReadUntil(const std::string& prefix, int watchdogSeconds = 30);
    const std::string& Output() const { return m_Output; }
    // The exit status (as waitpid gives it), or -1 when it did not end in time. What it
    // writes on its way out is taken in meanwhile.
    int WaitForExit(int watchdogSeconds = 30);

private:
    bool NextLine(std::string& line, int watchdogSeconds);
    // Keeps, for the reads to come, whatever the program has written, without waiting:
    // a program that writes while the test only talks to it would otherwise fill the
    // pipe and stop, mid-line, until someone reads.
    void TakeIn();

    pid_t m_Pid = -1;
    int m_In = -1;
    int m_Out = -1;
    bool m_Reaped = false;
    std::string m_Pending;
    std::string m_Output;
};

} // namespace ClientTests
