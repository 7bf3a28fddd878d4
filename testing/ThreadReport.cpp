/*
 * Runs shell scripts that look at a stuck process or at PipeWire's graph and print what they find
 * for a failing test. Each report passes its script and arguments to one helper, which forks a
 * shell and waits for it, so the caller stands still meanwhile: the thread report sleeps two
 * seconds and then gives gdb up to thirty. The shell's exit status is dropped, so a report that
 * fails does not reach the caller.
 */
#include "testing/ThreadReport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace Testing {
namespace {

// Runs a shell script, its output on the test's error stream.
void RunReport(const char* script, const std::vector<std::string>& args)
{
    // The second "sh" becomes $0 of the script, so that args start at $1.
    std::vector<const char*> argv{"sh", "-c", script, "sh"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // What the test has buffered comes out before the script's lines.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp("sh", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
}

} // namespace

void ReportThreads(pid_t process, const std::string& whose)
{
    static const char* const script = R"sh(
wakes() { for t in /proc/$1/task/*; do echo "${t##*/} $(awk '/^voluntary_ctxt/ {print $2}' $t/status)"; done; }
before=$(wakes $1); sleep 2; after=$(wakes $1)
echo "--- $2, its threads: id, name, kernel wait, wakes in 2 s"
for t in /proc/$1/task/*; do
  n=${t##*/}
  b=$(echo "$before" | awk -v n=$n '$1 == n {print $2}'); a=$(echo "$after" | awk -v n=$n '$1 == n {print $2}')
  echo "$n $(cat $t/comm) $(cat $t/wchan) $((${a:-0} - ${b:-0}))"
done
timeout 30 gdb -batch -p $1 -ex 'thread apply all bt 20' 2>&1 | grep '^#\|^Thread'
)sh";
    RunReport(script, {std::to_string(process), whose});
}

void ReportPipeWireGraph()
{
    static const char* const script = R"sh(
[ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || exit 0
echo "--- PipeWire's nodes and links"
pw-dump 2>/dev/null | grep -E '^    "id"|"(state|error|node.name|(output|input)-(node|port)-id)":' |
  tr -d ' \n' | sed 's/"id"/\n/g' | grep '"state"'; echo
)sh";
    RunReport(script, {});
}

} // namespace Testing
