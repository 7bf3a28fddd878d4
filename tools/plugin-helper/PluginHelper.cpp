#include "tools/plugin-helper/PluginHelper.h"

#include "BAS/HelperProtocol.h"
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/security/ServiceManagement.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace PluginHelper {
namespace {

constexpr std::int32_t kErrnoBase = 100000;
volatile std::sig_atomic_t g_Stop = 0;

bool Inside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

bool IsLink(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The DAW bundles' plug-in and components folders: ".app/Contents/<folder>/" somewhere
// under the applications folder.
bool InDawBundle(const std::string& resolved)
{
    const std::string apps = Resolve(GetServerDirectory());
    if (!Inside(resolved, apps))
        return false;
    for (const char* folder : {".app/Contents/VSTPlugins/", ".app/Contents/VST3/", ".app/Contents/components/"}) {
        const std::size_t at = resolved.find(folder);
        if (at != std::string::npos && at + std::strlen(folder) < resolved.size())
            return true;
    }
    return false;
}

bool Allowed(const std::string& path, const std::vector<std::string>& extra)
{
    if (path.empty() || path[0] != '/' || IsLink(path))
        return false;
    const std::string resolved = Resolve(path);
    if (resolved.empty())
        return false;
    for (const std::string& folder : AllowedFolders())
        if (Inside(resolved, folder))
            return true;
    for (const std::string& folder : extra)
        if (Inside(resolved, folder))
            return true;
    return InDawBundle(resolved);
}

std::string Arg(const Platform::PropertyList& request, const char* key)
{
    return request.GetString(key).value_or(std::string());
}

// The property list of a bundle at target becomes that of the bundle at original, but for
// the name of its code, which stays the bundle's own: a client put in a real plug-in's
// place takes on its identity and still runs its own code. A plug-in that is a single
// file has none to repair.
bool RepairPlist(const std::string& original, const std::string& target)
{
    if (!DirectoryExists(target))
        return FileOrDirExists(target);
    const std::string from = original + "/Contents/Info.plist";
    if (!FileExists(from))
        return true;
    const std::unique_ptr<Platform::PropertyList> info = Platform::PropertyList::ReadFile(from);
    const std::string contents = target + "/Contents", to = contents + "/Info.plist";
    if (!info || IsLink(contents))
        return false;
    const std::unique_ptr<Platform::PropertyList> own = Platform::PropertyList::ReadFile(to);
    if (const std::optional<std::string> code = own ? own->GetString("CFBundleExecutable") : std::nullopt)
        info->SetString("CFBundleExecutable", *code);
    // A link in the file's place is replaced, never written through.
    if (FileOrDirExists(to) || IsLink(to))
        DeleteFileOrDir(to);
    return DirectoryExists(contents) && info->WriteFile(to);
}

std::int32_t Run(const Platform::PropertyList& request, bool& result)
{
    const std::optional<std::string> command = request.GetString(BAS::kCommandKey);
    if (!command)
        return kErrnoBase + EINVAL;
    const std::string source = Arg(request, "Source"), target = Arg(request, "Target"),
                      original = Arg(request, "Original");
    if (*command == "WrapVST") {
        if (!IsAllowedSource(source) || !IsAllowedTarget(target))
            return kErrnoBase + EPERM;
        result = FileOrDirExists(source) && CopyFileOrDir(source, target);
    } else if (*command == "Move") {
        if (!IsAllowedTarget(source) || !IsAllowedTarget(target))
            return kErrnoBase + EPERM;
        result = FileOrDirExists(source) && std::rename(source.c_str(), target.c_str()) == 0;
    } else if (*command == "Delete") {
        if (!IsAllowedTarget(target))
            return kErrnoBase + EPERM;
        result = DeleteFileOrDir(target) && !FileOrDirExists(target);
    } else if (*command == "MkDir") {
        if (!IsAllowedTarget(target))
            return kErrnoBase + EPERM;
        MakeDirectory(target);
        result = DirectoryExists(target);
    } else if (*command == "Plist") {
        if (!IsAllowedSource(original) || !IsAllowedTarget(target))
            return kErrnoBase + EPERM;
        result = RepairPlist(original, target);
    } else {
        return kErrnoBase + ENOENT;
    }
    return 0;
}

void OnTerm(int)
{
    g_Stop = 1;
}

bool MakePrivateFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return Platform::HelperToolFolderIsPrivate(folder);
}

void ServeOne(int fd)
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
            folders.push_back(Resolve(folder));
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

bool IsAllowedTarget(const std::string& path)
{
    return Allowed(path, {});
}

bool IsAllowedSource(const std::string& path)
{
    return Allowed(path, {Resolve(GetResourcesDirectory())});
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

int Serve(const std::string& label)
{
    const std::string folder = Platform::HelperToolFolder();
    if (!MakePrivateFolder(folder))
        return 1;
    const std::string socketPath = Platform::HelperToolSocket(label);
    const std::string pidPath = folder + "/" + label + ".pid";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener < 0 || socketPath.size() >= sizeof address.sun_path)
        return 1;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    unlink(socketPath.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
        return 1;
    std::ofstream(pidPath) << getpid() << "\n";

    struct sigaction action{};
    action.sa_handler = OnTerm;  // no SA_RESTART: accept returns so that the loop ends
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    while (!g_Stop) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        timeval timeout{5, 0};  // a silent peer cannot hold the helper
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ServeOne(fd);
        close(fd);
    }
    close(listener);
    unlink(socketPath.c_str());
    unlink(pidPath.c_str());
    rmdir(folder.c_str());
    return 0;
}

} // namespace PluginHelper
