#include "testing/DeadProcess.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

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

namespace {

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A child connected to every address: it ends at once (0 when all connected), or waits
// for a signal with the connections open. Only calls that are safe after fork run in it.
pid_t ConnectedChild(const std::vector<sockaddr_un>& addresses, bool live)
{
    const pid_t child = fork();
    if (child == 0) {
        bool connected = true;
        for (const sockaddr_un& address : addresses) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            connected = connected && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
        while (live && connected)
            pause();
        _exit(connected ? 0 : 1);
    }
    return child;
}

} // namespace

int LivePeerOf(const std::vector<std::string>& paths)
{
    std::vector<sockaddr_un> addresses;
    for (const std::string& path : paths)
        addresses.push_back(AddressOf(path));
    const pid_t child = ConnectedChild(addresses, true);
    return child > 0 ? int(child) : -1;
}

int DeadPeerOf(const std::string& path)
{
    const pid_t child = ConnectedChild({AddressOf(path)}, false);
    int status = 1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? int(child) : -1;
}

} // namespace Testing
