/*
 * Finds VST3 plug-ins in the Cubase and Nuendo applications and in the system's VST3 folders, and
 * gives a chosen one a wrapper bundle beside it or in the user's VST3 folder. FindPlugins fills
 * two lists, plug-ins and wrappers, told apart by the "(Quorvel)" in the path; the other methods
 * take an index into the first, so it has to run before them. Wrappers and the Cubase component
 * are compared with the shipped ones by checksum and replaced when they differ. Changes to the
 * disk go through Auth.
 */
#include "shell/CubasePluginManager.h"

#include "common/Folders.h"
#include "common/NeverWrap.h"
#include "midi/FileSystem.h"
#include "midi/StringUtils.h"
#include "platform/hosts/vst3/ModuleBundle.h"
#include "platform/hosts/vst3/ModuleProbe.h"
#include "server/app/QuorvelAppImpl.h"
#include "shell/Auth.h"
#include "shell/FailureReason.h"
#include "shell/PluginFinder.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char VST3_EXT[] = "vst3";
// Put before a wrapper's name, so that it sorts ahead of names that begin with a letter or digit.
constexpr char SORT_FIRST[] = " ";
// A Linux VST3 bundle keeps its library under the architecture's folder, named after
// the bundle: hosts load nothing else.
constexpr char kArchitectureFolder[] = "/Contents/x86_64-linux";
constexpr char kComponentExecutable[] = "/Contents/MacOS/CubaseQuorvelClient";

std::string ShippedWrapper()
{
    return GetResourcesDirectory() + "/VST3QuorvelClient.vst3";
}

std::string ShippedComponent()
{
    return GetResourcesDirectory() + "/CubaseQuorvelClient.bundle";
}

// The part of a bundle's path that leads to its library.
std::string ExecutablePart(const std::string& bundle)
{
    // Needs ModuleLibrary to return a path that begins with the bundle's own path, since that many
    // characters are cut off. The rest differs between bundles because the library is named after
    // its bundle, so it is worked out for each one.
    return Steinberg::ModuleLibrary(bundle).substr(bundle.size());
}

// Returns the shipped library's checksum, not a yes or no; callers compare it with an installed
// wrapper's. It is computed on the first call and kept until the process ends.
int IsVST3ClientUpToDate()
{
    static const int sum = GetPluginChecksum(ShippedWrapper(), ExecutablePart(ShippedWrapper()));
    return sum;
}

// Lays the wrapper bundle out as hosts load it: the shipped library under the wrapper's
// own name. Whatever stood there goes first, so an older layout leaves nothing behind.
bool InstallWrapper(const std::string& wrapper)
{
    if (FileOrDirExists(wrapper) && !Auth::Delete(wrapper))
        return false;
    // Folders are made from the outside in, each needing its parent, and the library is copied
    // last. The chain stops at the first step that fails.
    const std::string contents = wrapper + "/Contents";
    return Auth::MakeDirectory(wrapper) && Auth::MakeDirectory(contents) &&
           Auth::MakeDirectory(wrapper + kArchitectureFolder) &&
           Auth::Copy(Steinberg::ModuleLibrary(ShippedWrapper()), Steinberg::ModuleLibrary(wrapper));
}

// Also a checksum kept for the life of the process, here of the shipped component's executable.
int IsCubaseClientUpToDate()
{
    static const int sum = GetPluginChecksum(ShippedComponent(), kComponentExecutable);
    return sum;
}

// Collects applications with cubase or nuendo anywhere in their path, in either case. The whole
// path is tested, so "Cubase 12/Tools" matches through its parent folder. An .app gets false
// whether it matches or not, as does a folder without a match.
class AppFinder : public IFileCallback {
public:
    void OnFile(const std::string&) override {}
    bool OnDirectory(const std::string& path) override
    {
        const bool match = ContainsNoCase(path, "cubase") || ContainsNoCase(path, "nuendo");
        if (GetExtension(path) == "app") {
            if (match)
                found.push_back(path);
            return false;
        }
        return match;
    }
    std::vector<std::string> found;
};

} // namespace

std::vector<std::string> CubasePluginManager::FindCubasePaths()
{
    AppFinder finder;
    TraverseDirectory(GetServerDirectory(), &finder);
    return finder.found;
}

// For the raw name Foo the last part becomes " Foo (Quorvel).vst3", with the leading space.
// FindPlugins knows wrappers by the "(Quorvel)", and IsQuorvelled and DisablePlugin build the same
// path again, so a changed pattern would lose the wrappers already installed.
std::string CubasePluginManager::MakeQuorvelPath(const std::string& path)
{
    return AppendPath(GetDirectory(path), SORT_FIRST + GetRawFilename(path)) + " (Quorvel)." + VST3_EXT;
}

// Keeps the wrapper's file name and changes only the folder. Plug-ins of the same name in
// different folders therefore share one path here.
std::string CubasePluginManager::MakeUserQuorvelPath(const std::string& path)
{
    const std::string wrapper = MakeQuorvelPath(path);
    return AppendPath(GetUserVST3Directory(), wrapper.substr(wrapper.rfind('/') + 1));
}

std::string CubasePluginManager::GetComponentsPath(const std::string& application)
{
    return AppendPath(AppendPath(application, "Contents"), "components");
}

std::vector<std::string> CubasePluginManager::Folders(const std::vector<std::string>& applications)
{
    std::vector<std::string> folders;
    for (const std::string& app : applications)
        folders.push_back(AppendPath(AppendPath(app, "Contents"), "VST3"));
    for (const std::string& folder : GetLinuxVST3Directories())
        folders.push_back(folder);
    // Sorted first because unique drops only neighbouring duplicates. A folder left in twice would
    // list its plug-ins twice.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

// Rebuilds both lists, so an index from an earlier call may mean another plug-in afterwards.
// checkUpToDate governs the wrappers only; the Cubase component is checked on each call.
void CubasePluginManager::FindPlugins(bool checkUpToDate)
{
    m_Plugins.clear();
    m_Wrapped.clear();
    const std::vector<std::string> applications = FindCubasePaths();
    for (const std::string& folder : Folders(applications)) {
        PluginFinder finder(folder, VST3_EXT);
        for (const std::string& path : finder.found) {
            if (path.find("(Quorvel)") != std::string::npos) {
                if (checkUpToDate)
                    CheckPluginIsUpToDate(path);
                m_Wrapped.push_back(path);
            } else {
                m_Plugins.push_back(path);
            }
        }
    }
    for (const std::string& app : applications)
        UpdateCubaseComponent(app);
}

void CubasePluginManager::CheckPluginIsUpToDate(const std::string& wrapper)
{
    if (GetPluginChecksum(wrapper, ExecutablePart(wrapper)) == IsVST3ClientUpToDate())
        return;
    std::printf("VST3 plugin \"%s\" is out of date, attempting to upgrade...\n", wrapper.c_str());
    InstallWrapper(wrapper);
}

void CubasePluginManager::UpdateCubaseComponent(const std::string& application)
{
    const std::string folder = GetComponentsPath(application);
    // An application without a components folder gets no component; the folder is not made for it.
    if (!DirectoryExists(folder))
        return;
    const std::string installed = AppendPath(folder, "CubaseQuorvelClient.bundle");
    if (GetPluginChecksum(installed, kComponentExecutable) == IsCubaseClientUpToDate())
        return;
    std::printf("Cubase component installed at \"%s\" is out of date, attempting to upgrade...\n", installed.c_str());
    Auth::Copy(ShippedComponent(), installed);
}

std::string CubasePluginManager::GetPlugName(int index) const
{
    return GetRawFilename(GetPlugPath(index));
}

// An index out of range gives an empty path, which the other methods take to mean that there is no
// such plug-in.
std::string CubasePluginManager::GetPlugPath(int index) const
{
    return index >= 0 && index < GetPlugCount() ? m_Plugins[std::size_t(index)] : std::string();
}

// Answers from the wrappers seen by the last FindPlugins, not from the disk, so enabling or
// disabling a plug-in shows only after the next scan. Paths must match character for character.
bool CubasePluginManager::IsQuorvelled(int index) const
{
    const std::string path = GetPlugPath(index);
    if (path.empty())
        return false;
    for (const std::string& wrapper : {MakeQuorvelPath(path), MakeUserQuorvelPath(path)})
        if (std::find(m_Wrapped.begin(), m_Wrapped.end(), wrapper) != m_Wrapped.end())
            return true;
    return false;
}

// The answer is reversed: plug-ins that ShouldWrapVST3 accepts count as not supported.
bool CubasePluginManager::IsSDKSupported(int index) const
{
    return !ShouldWrapVST3(GetPlugPath(index));
}

bool CubasePluginManager::EnablePlugin(int index)
{
    const std::string path = GetPlugPath(index);
    if (path.empty() || !FileOrDirExists(path)) {
        FailureReason::Set("the plug-in is no longer at " + path);
        return false;
    }
    // Checked before InstallWrapper, which deletes an existing wrapper before it copies the
    // shipped library.
    if (!FileOrDirExists(Steinberg::ModuleLibrary(ShippedWrapper()))) {
        FailureReason::Set("the wrapper Quorvel installs is missing: " + ShippedWrapper());
        return false;
    }
    // Only a wrapper that a host can load is a success; one that does not load would list
    // as wrapped and give the user nothing, so it goes again.
    std::string wrapper = MakeQuorvelPath(path);
    // The wrapper goes beside the plug-in unless WrapperFolder answers with a different folder;
    // then it goes to the user's VST3 folder.
    if (WrapperFolder(GetDirectory(wrapper), GetUserVST3Directory()) != GetDirectory(wrapper))
        wrapper = MakeUserQuorvelPath(path);
    if (!InstallWrapper(wrapper))
        return false;
    if (Steinberg::ModuleLoads(wrapper))
        return true;
    std::printf("Quorvel plugin manager: the wrapper %s does not load\n", wrapper.c_str());
    FailureReason::Set("the wrapper made for it does not load the plug-in in a host");
    Auth::Delete(wrapper);
    return false;
}

bool CubasePluginManager::DisablePlugin(int index)
{
    const std::string path = GetPlugPath(index);
    if (path.empty())
        return false;
    // Looks beside the plug-in first, then in the user's folder, and deletes the first wrapper it
    // finds. Here the disk is asked, not m_Wrapped, so a wrapper made since the last scan is found
    // too.
    for (const std::string& wrapper : {MakeQuorvelPath(path), MakeUserQuorvelPath(path)})
        if (FileOrDirExists(wrapper))
            return Auth::Delete(wrapper);
    FailureReason::Set("no wrapper of it was found");
    return false;
}

// Works from the lists of the last FindPlugins. It belongs before Auth::Uninstall, because a
// delete sent after that would install the helper tool again. The existence test in the second
// loop passes over wrappers that the first loop has already removed.
void CubasePluginManager::Uninstall()
{
    for (int i = 0; i < GetPlugCount(); ++i)
        DisablePlugin(i);
    // Wrappers whose plug-in has gone are the system's too.
    for (const std::string& wrapper : m_Wrapped)
        if (FileOrDirExists(wrapper))
            Auth::Delete(wrapper);
    // The applications are looked up afresh, since FindPlugins does not keep them.
    for (const std::string& app : FindCubasePaths()) {
        const std::string folder = GetComponentsPath(app);
        if (DirectoryExists(folder))
            Auth::Delete(AppendPath(folder, "CubaseQuorvelClient.bundle"));
    }
}
