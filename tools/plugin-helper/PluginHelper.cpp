#include "tools/plugin-helper/PluginHelper.h"

#include "tools/plugin-helper/CheckedFolder.h"
#include "tools/plugin-helper/EntryOperations.h"

#include "BAS/HelperProtocol.h"
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/security/ServiceManagement.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace PluginHelper {
namespace {

constexpr std::int32_t kErrnoBase = 100000;
volatile std::sig_atomic_t g_Stop = 0;

// The path's names after the leading slash; nothing for a relative path or one with
// "." or "..".
std::optional<std::vector<std::string>> Split(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    std::vector<std::string> names;
    std::size_t at = 1;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, slash - at);
        if (name == "." || name == "..")
            return std::nullopt;
        if (!name.empty())
            names.push_back(name);
        at = slash + 1;
    }
    return names;
}

// The names of the path below the folder, when the path lies strictly inside it.
std::optional<std::vector<std::string>> Below(const std::vector<std::string>& path, const std::string& folder)
{
    // A folder that is (or is linked to) the root holds every path: it allows none.
    const std::optional<std::vector<std::string>> base = Split(folder);
    if (!base || base->empty() || path.size() <= base->size() || !std::equal(base->begin(), base->end(), path.begin()))
        return std::nullopt;
    return std::vector<std::string>(path.begin() + std::ptrdiff_t(base->size()), path.end());
}

// The DAW bundles' plug-in and components folders: "X.app/Contents/<folder>/..." somewhere
// under the applications folder.
bool InDawBundle(const std::vector<std::string>& below)
{
    for (std::size_t i = 0; i + 3 < below.size(); ++i) {
        const std::string& app = below[i];
        const std::string& folder = below[i + 2];
        if (app.size() > 4 && app.compare(app.size() - 4, 4, ".app") == 0 && below[i + 1] == "Contents" &&
            (folder == "VSTPlugins" || folder == "VST3" || folder == "components"))
            return true;
    }
    return false;
}

// The folder holding the path's last name, walked down to from the plug-in folder (or
// extra folder) the path lies in, and that name; with make, missing folders on the way
// are made.
struct Entry {
    CheckedFolder folder;
    std::string name;
};

// A plug-in folder; with make, made when missing (its parent taken as the user set it up).
std::optional<CheckedFolder> OpenBase(const std::string& base, bool make)
{
    std::optional<CheckedFolder> folder = CheckedFolder::OpenPath(base);
    const std::size_t slash = base.find_last_of('/');
    if (folder || !make || slash == std::string::npos || slash + 1 >= base.size())
        return folder;
    const std::optional<CheckedFolder> parent = CheckedFolder::OpenPath(base.substr(0, slash + 1));
    return parent ? parent->Make(base.substr(slash + 1)) : std::nullopt;
}

std::optional<Entry> Walk(const std::string& base, const std::vector<std::string>& below, bool make)
{
    std::optional<CheckedFolder> folder = OpenBase(base, make);
    for (std::size_t i = 0; folder && i + 1 < below.size(); ++i)
        folder = make ? folder->Make(below[i]) : folder->Open(below[i]);
    if (!folder)
        return std::nullopt;
    // A link in the named place is never acted on, nor through.
    const std::optional<struct stat> status = folder->Status(below.back());
    if (status && S_ISLNK(status->st_mode))
        return std::nullopt;
    return Entry{std::move(*folder), below.back()};
}

std::optional<Entry> Locate(const std::string& path, const std::vector<std::string>& extra, bool make = false)
{
    const std::optional<std::vector<std::string>> names = Split(path);
    if (!names)
        return std::nullopt;
    std::vector<std::string> folders = AllowedFolders();
    folders.insert(folders.end(), extra.begin(), extra.end());
    for (const std::string& folder : folders)
        for (const std::string& spelling : {folder, Resolve(folder)})
            if (const std::optional<std::vector<std::string>> below = Below(*names, spelling))
                return Walk(spelling, *below, make);
    const std::string apps = GetServerDirectory();
    for (const std::string& spelling : {apps, Resolve(apps)})
        if (const std::optional<std::vector<std::string>> below = Below(*names, spelling))
            return InDawBundle(*below) ? Walk(spelling, *below, make) : std::nullopt;
    return std::nullopt;
}

std::optional<Entry> Target(const std::string& path, bool make = false)
{
    return Locate(path, {}, make);
}

std::optional<Entry> Source(const std::string& path)
{
    return Locate(path, {GetResourcesDirectory()});
}

// A plug-in folder itself, made when missing.
bool MakeAllowedFolder(const std::string& path)
{
    const std::optional<std::vector<std::string>> names = Split(path);
    for (const std::string& folder : AllowedFolders())
        for (const std::string& spelling : {folder, Resolve(folder)})
            if (names && !names->empty() && Split(spelling) == names)
                return OpenBase(spelling, true).has_value();
    return false;
}

std::string Arg(const Platform::PropertyList& request, const char* key)
{
    return request.GetString(key).value_or(std::string());
}

// The property list of a bundle at target becomes that of the bundle at original, but for
// the name of its code, which stays the bundle's own: a client put in a real plug-in's
// place takes on its identity and still runs its own code. A plug-in that is a single
// file has none to repair.
bool RepairPlist(const Entry& original, const Entry& target)
{
    const std::optional<struct stat> status = target.folder.Status(target.name);
    if (!status)
        return false;
    if (!S_ISDIR(status->st_mode))
        return S_ISREG(status->st_mode);
    std::optional<CheckedFolder> from = original.folder.Open(original.name);
    if (from)
        from = from->Open("Contents");
    const std::optional<std::string> text = from ? ReadEntry(*from, "Info.plist") : std::nullopt;
    if (!text)
        return true;
    const std::unique_ptr<Platform::PropertyList> info = Platform::PropertyList::Parse(*text);
    std::optional<CheckedFolder> contents = target.folder.Open(target.name);
    if (contents)
        contents = contents->Open("Contents");
    if (!info || !contents)
        return false;
    const std::optional<std::string> ownText = ReadEntry(*contents, "Info.plist");
    const std::unique_ptr<Platform::PropertyList> own = ownText ? Platform::PropertyList::Parse(*ownText) : nullptr;
    if (const std::optional<std::string> code = own ? own->GetString("CFBundleExecutable") : std::nullopt)
        info->SetString("CFBundleExecutable", *code);
    return WriteEntry(*contents, "Info.plist", info->ToXML());
}

std::int32_t Refused()
{
    return kErrnoBase + EPERM;
}

std::int32_t Run(const Platform::PropertyList& request, bool& result)
{
    const std::optional<std::string> command = request.GetString(BAS::kCommandKey);
    if (!command)
        return kErrnoBase + EINVAL;
    const std::string source = Arg(request, "Source"), target = Arg(request, "Target"),
                      original = Arg(request, "Original");
    if (*command == "WrapVST") {
        const std::optional<Entry> from = Source(source), to = Target(target);
        if (!from || !to)
            return Refused();
        result = CopyEntry(from->folder, from->name, to->folder, to->name);
    } else if (*command == "Move") {
        const std::optional<Entry> from = Target(source), to = Target(target);
        if (!from || !to)
            return Refused();
        result = MoveEntry(from->folder, from->name, to->folder, to->name);
    } else if (*command == "Delete") {
        const std::optional<Entry> entry = Target(target);
        if (!entry)
            return Refused();
        result = RemoveEntry(entry->folder, entry->name);
    } else if (*command == "MkDir") {
        if (MakeAllowedFolder(target)) {
            result = true;
            return 0;
        }
        const std::optional<Entry> entry = Target(target, true);
        if (!entry)
            return Refused();
        result = entry->folder.Make(entry->name).has_value();
    } else if (*command == "Plist") {
        const std::optional<Entry> from = Source(original), to = Target(target);
        if (!from || !to)
            return Refused();
        result = RepairPlist(*from, *to);
    } else {
        return kErrnoBase + ENOENT;
    }
    return 0;
}

void OnTerm(int)
{
    g_Stop = 1;
}

// Writes the file whole under a temporary name first: a reader never sees half of it.
void WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    std::ofstream(temporary, std::ios::trunc) << text;
    std::rename(temporary.c_str(), path.c_str());
}

// A descriptor that becomes readable when the process ends; -1 when there is none to
// watch (then the process is asked about at each wake-up).
int WatchProcess(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

// Waits for a connection, or for the owner to end; the connection, or -1.
int NextConnection(int listener, pid_t owner, int ownerFd)
{
    pollfd fds[2] = {{listener, POLLIN, 0}, {ownerFd, POLLIN, 0}};
    const int count = ownerFd >= 0 ? 2 : 1;
    const int ready = poll(fds, nfds_t(count), owner > 0 && ownerFd < 0 ? 500 : -1);
    if (owner > 0 && ((ownerFd >= 0 && fds[1].revents != 0) || (ownerFd < 0 && kill(owner, 0) != 0 && errno == ESRCH)))
        g_Stop = 1;
    if (ready <= 0 || g_Stop || !(fds[0].revents & POLLIN))
        return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace

std::string Resolve(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    std::string existing = path, rest;
    while (!existing.empty()) {
        char buffer[PATH_MAX];
        if (realpath(existing.c_str(), buffer) != nullptr) {
            const std::string base = std::strcmp(buffer, "/") == 0 ? std::string() : std::string(buffer);
            return base + rest;
        }
        const std::size_t slash = existing.rfind('/');
        const std::string part = existing.substr(slash + 1);
        if (part == "." || part == "..")
            return {};
        if (!part.empty())
            rest = "/" + part + rest;
        existing.erase(slash == 0 ? 0 : slash);
        if (slash == 0)
            return rest.empty() ? "/" : rest;
    }
    return rest;
}

std::vector<std::string> AllowedFolders()
{
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& folder) {
        if (!folder.empty())
            folders.push_back(folder);
    };
    for (const std::string& folder : GetLinuxVSTDirectories())
        add(folder);
    for (const std::string& folder : GetLinuxVST3Directories())
        add(folder);
    const std::string proTools = GetProToolsDirectory();
    add(proTools + "Plug-Ins");
    add(proTools + "Plug-Ins (Unused)");
    return folders;
}

std::unique_ptr<Platform::PropertyList> Handle(const Platform::PropertyList& request)
{
    bool result = false;
    const std::int32_t error = Run(request, result);
    auto response = Platform::PropertyList::CreateDictionary();
    response->SetInteger(BAS::kErrorKey, error);
    response->SetBool("Result", error == 0 && result);
    return response;
}

void ServeConnection(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
        return;
    unsigned char form[BAS::kExternalFormSize];
    std::string body;
    if (BAS::ReadAll(fd, form, sizeof form) != 0 || BAS::ReadFrame(fd, body) != 0)
        return;
    std::unique_ptr<Platform::PropertyList> request =
        body.compare(0, 6, "bplist") == 0 ? nullptr : Platform::PropertyList::Parse(body);
    std::unique_ptr<Platform::PropertyList> response;
    if (request) {
        response = Handle(*request);
    } else {
        response = Platform::PropertyList::CreateDictionary();
        response->SetInteger(BAS::kErrorKey, -4960);
    }
    BAS::WriteFrame(fd, response->ToXML());
}

int Serve(const std::string& label, pid_t owner)
{
    std::string why;
    if (!Platform::MakeHelperToolFolder(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const std::string folder = Platform::HelperToolFolder();
    const std::string socketPath = Platform::HelperToolSocket(label);
    const std::string pidPath = Platform::HelperToolPidFile(label), idPath = Platform::HelperToolIdentityFile(label);
    const int ownerFd = owner > 0 ? WatchProcess(owner) : -1;
    if (owner > 0 && ownerFd < 0 && errno == ESRCH)
        return 0;  // the one it would serve has gone already
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener < 0 || socketPath.size() >= sizeof address.sun_path)
        return 1;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    unlink(socketPath.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
        return 1;
    WriteWhole(pidPath, std::to_string(getpid()) + "\n");
    // Written last: with it in place, the socket answers for this build, home and root.
    WriteWhole(idPath, Platform::HelperToolIdentity("/proc/self/exe"));

    struct sigaction action{};
    action.sa_handler = OnTerm;  // no SA_RESTART: accept returns so that the loop ends
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    while (!g_Stop) {
        const int fd = NextConnection(listener, owner, ownerFd);
        if (fd < 0)
            continue;
        timeval timeout{5, 0};  // a silent peer cannot hold the helper
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ServeConnection(fd);
        close(fd);
    }
    close(listener);
    if (ownerFd >= 0)
        close(ownerFd);
    unlink(idPath.c_str());
    unlink(socketPath.c_str());
    unlink(pidPath.c_str());
    rmdir(folder.c_str());
    return 0;
}

} // namespace PluginHelper
