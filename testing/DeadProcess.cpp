#include "testing/DeadProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace Testing {

int DeadProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status;
    waitpid(child, &status, 0);
    return int(child);
}

} // namespace Testing
