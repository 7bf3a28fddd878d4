#include "common/Folders.h"

#include "midi/FileSystem.h"
#include "platform/core/RunNamespace.h"
#include "platform/core/SystemRoot.h"
#include "platform/folders/FolderLookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

using namespace Platform;

std::string Folder(int domain, std::uint32_t type, bool create)
{
    return GetMacFolder(domain, int(type), create ? 1 : 0);
}

} // namespace

std::string GetMacFolder(int domain, int folderType, int create)
{
    // Paths are UTF-8 byte strings throughout, as the file system stores them.
    std::string path = FindFolder(domain, std::uint32_t(folderType), (create & 0xFF) != 0);
    if (path.size() >= 1024)
        return {};
    return path;
}

std::string GetUserSupportDir()
{
    return Folder(kUserDomain, kApplicationSupportFolderType, false) + "/Haldmere/Quorvel Omnivale/";
}

std::string GetUserQuorvelDir()
{
    return AppendPath(GetUserSupportDir(), "Mappings");
}

std::string GetUserQuorvelInstanceDir()
{
    return AppendPath(GetUserQuorvelDir(), "Instances");
}

std::string GetVSTWrapperIniFile()
{
    return Folder(kUserDomain, kApplicationSupportFolderType, false) + "/Haldmere/Quorvel Omnivale/QuorvelClients.ini";
}

std::string GetServerExecutable()
{
    return Folder(kOnSystemDisk, kApplicationsFolderType, false) + "/QuorvelServer.app";
}

std::string GetServerDirectory()
{
    return Folder(kOnSystemDisk, kApplicationsFolderType, false);
}

std::string GetResourcesDirectory()
{
    return GetServerExecutable() + "/Contents/Resources";
}

std::string GetHUDResourcesDirectory()
{
    return GetResourcesDirectory();
}

std::string GetSystemQuorvelDir()
{
    return AppendPath(GetResourcesDirectory(), "Mappings");
}

std::string GetProToolsDirectory()
{
    return Folder(kOnSystemDisk, kApplicationSupportFolderType, false) + "/Digidesign/";
}

std::string GetUserAUDirectory()
{
    return Folder(kUserDomain, kAudioComponentsFolderType, false);
}

std::string MakeUserAUDirectory()
{
    return Folder(kUserDomain, kAudioComponentsFolderType, true);
}

// VST 2 and VST3 plug-ins lie where Linux hosts look for them: the user's ".vst" and
// ".vst3" folders and the machine's lib folders (see MachineFoldersRoot).
std::string GetUserVSTDirectory()
{
    const std::string home = Platform::HomeFolder();
    if (home.empty())
        return {};
    MakeDirectory(home + "/.vst");
    return home + "/.vst";
}

std::string GetSystemVSTDirectory()
{
    return Platform::MachineFoldersRoot() + "/usr/lib/vst";
}

std::vector<std::string> GetLinuxVSTDirectories()
{
    const std::string root = Platform::MachineFoldersRoot();
    return {GetSystemVSTDirectory(), GetUserVSTDirectory(), root + "/usr/local/lib/vst", root + "/usr/lib/lxvst"};
}

std::string GetUserVST3Directory()
{
    const std::string home = Platform::HomeFolder();
    return home.empty() ? std::string() : home + "/.vst3";
}

std::string WrapperFolder(const std::string& pluginFolder, const std::string& userFolder)
{
    // The effective ids decide, as for the helper's own writes; a read-only mount says no
    // even to root.
    if (userFolder.empty() || faccessat(AT_FDCWD, pluginFolder.c_str(), W_OK, AT_EACCESS) == 0)
        return pluginFolder;
    return userFolder;
}

std::vector<std::string> GetLinuxVST3Directories()
{
    const std::string root = Platform::MachineFoldersRoot();
    std::vector<std::string> folders;
    if (const std::string user = GetUserVST3Directory(); !user.empty())
        folders.push_back(user);
    folders.push_back(root + "/usr/lib/vst3");
    folders.push_back(root + "/usr/local/lib/vst3");
    return folders;
}

std::string GetTempDirectory()
{
    return Folder(kUserDomain, kTemporaryFolderType, true);
}

// A test run's names carry its namespace (platform/core/RunNamespace.h).
std::string GetHostMemoryName()
{
    const std::string tag = Platform::RunNamespace();
    return tag.empty() ? "QuorvelServer" : "QuorvelServer." + tag + ".";
}

std::string GetClientLockName()
{
    const std::string tag = Platform::RunNamespace();
    return tag.empty() ? "HaldmereQuorvelClient" : "HaldmereQuorvelClient." + tag;
}

int GetDir(std::string path, std::vector<std::string>& names)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return errno;
    while (dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return 0;
}
