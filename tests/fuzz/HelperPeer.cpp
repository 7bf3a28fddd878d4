/*
 * Binds a Unix stream socket at the helper's path for a label, and counts entries in
 * /proc/self/fd. The label sits in a global because the exit handler captures nothing.
 */
#include "HelperPeer.h"

#include "platform/security/ServiceManagement.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace Fuzz {
namespace {

std::string g_Label;

} // namespace

int ListenAsHelper(const std::string& label)
{
    g_Label = label;
    mkdir(Platform::HelperToolFolder().c_str(), 0700);
    const std::string path = Platform::HelperToolSocket(label);
    // A file left at the path would make bind fail.
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the zeroed address's final NUL.
    if (path.size() >= sizeof address.sun_path)
        __builtin_trap();
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0)
        __builtin_trap();
    // The run leaves no socket behind.
    std::atexit([] {
        unlink(Platform::HelperToolSocket(g_Label).c_str());
        // rmdir takes only an empty folder, so the socket goes first.
        rmdir(Platform::HelperToolFolder().c_str());
    });
    return listener;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        // The count includes ".", ".." and the folder's own descriptor: 5 open gives 8. Only
        // differences between two calls matter.
        while (readdir(folder) != nullptr)
            ++count;
        closedir(folder);
    }
    return count;
}

} // namespace Fuzz
