/*
 * Finds VST 2 plug-ins in the listed folders and installs, renews and removes a wrapper library
 * for each. A scan fills two lists, plug-ins and wrappers, told apart by the mark in the wrapper's
 * file name; an index refers to the plug-in list and holds until the next scan. The ini list maps
 * a wrapper's file name to the plug-in it stands for, and a checking scan deletes a wrapper whose
 * plug-in it cannot find. Hence the order of steps: the entry is written before the wrapper is
 * copied, and taken out after the wrapper is deleted.
 */
#include "shell/VSTPluginManager.h"

#include "common/Folders.h"
#include "common/NeverWrap.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/StringUtils.h"
#include "platform/ui/Alert.h"
#include "shell/Auth.h"
#include "shell/CubasePluginManager.h"
#include "shell/FailureReason.h"
#include "shell/PluginFinder.h"

#include <algorithm>
#include <cstdio>

namespace {

// Linux VST 2 plug-ins are shared libraries.
constexpr char VST_EXT[] = "so";
constexpr char kWrapperExecutable[] = "/Contents/MacOS/VSTQuorvelClient";

std::string ShippedWrapper()
{
    return GetResourcesDirectory() + "/VSTQuorvelClient.so";
}

// Returns the checksum of the shipped wrapper, not a yes or no; CheckPluginIsUpToDate compares an
// installed wrapper's checksum with it. It is worked out once per run, so a shipped file replaced
// meanwhile is not noticed.
int IsClientUpToDate()
{
    static const int sum = GetPluginChecksum(ShippedWrapper(), kWrapperExecutable);
    return sum;
}

// For a yes or no question Default is the yes, and the unattended answer is therefore Alternate,
// the no. With yesNo false there is one button and the callers ignore the result.
Platform::AlertResponse Ask(const std::string& message, bool yesNo)
{
    // Unattended, a question changes nothing.
    Platform::AlertRequest request{"Quorvel", message, yesNo ? "Yes" : "OK", yesNo ? "No" : "", "",
                                   yesNo ? Platform::AlertResponse::Alternate : Platform::AlertResponse::Default};
    return Platform::DisplayAlert(request);
}

std::string InUserFolder(const std::string& wrapper)
{
    return AppendPath(GetUserVSTDirectory(), GetFilename(wrapper));
}

} // namespace

VSTPluginManager::VSTPluginManager()
{
    // Fills the folder lists first; the ini file's folder is then made before the list is opened,
    // so that there is a place to write it later.
    EnsureDefaultVSTDirs();
    const std::string ini = GetVSTWrapperIniFile();
    if (!DirectoryExists(GetDirectory(ini)))
        MakeDirectory(GetDirectory(ini));
    m_Config = CreatePluginConfig(ini);
}

// The mark "(Quorvel)" is what FindPlugins looks for to tell wrappers from plug-ins, so the two
// must change together. When the raw file name is "Synth", a plug-in in /usr/lib/vst gets
// "/usr/lib/vst/Synth (Quorvel).so".
std::string VSTPluginManager::MakeQuorvelPath(const std::string& path)
{
    return AppendPath(GetDirectory(path), GetRawFilename(path)) + " (Quorvel)." + VST_EXT;
}

bool VSTPluginManager::IsSubDirectory(const std::string& parent, const std::string& child)
{
    auto mark = [](std::string path) {
        path = Lower(path);
        // The leading slash becomes a character that marks the start, so the search below cannot
        // match in the middle of a path. "/lib/vst" turns into "<lib/vst", which is not found in
        // "<usr/lib/vst". Equal paths do match, so callers that need a true parent also compare
        // lengths.
        if (!path.empty() && path[0] == '/')
            path[0] = '<';
        return path;
    };
    return mark(child).find(mark(parent)) != std::string::npos;
}

void VSTPluginManager::EnsureDefaultVSTDirs()
{
    // The default folders come in only when the list is empty, so a user's own choice is not added
    // to. The Cubase folders are offered on each call, and AddCubaseVSTDirectory drops those
    // already listed.
    if (m_VSTDirs.empty())
        for (const std::string& folder : GetLinuxVSTDirectories())
            AddVSTDirectory(folder);
    for (const std::string& app : CubasePluginManager::FindCubasePaths())
        AddCubaseVSTDirectory(app + "/Contents/VSTPlugins");
}

std::string VSTPluginManager::GetVSTDirectory(int index) const
{
    return index >= 0 && index < GetNumVSTDirectories() ? m_VSTDirs[std::size_t(index)] : std::string();
}

std::string VSTPluginManager::GetCubaseVSTDirectory(int index) const
{
    return index >= 0 && index < GetNumCubaseVSTDirectories() ? m_CubaseVSTDirs[std::size_t(index)] : std::string();
}

void VSTPluginManager::AddVSTDirectory(const std::string& folder)
{
    for (std::size_t i = 0; i < m_VSTDirs.size(); ++i) {
        const std::string listed = m_VSTDirs[i];
        if (listed == folder)
            return;
        // The new folder lies above a listed one. With "/usr/lib/vst/a" and "/usr/lib/vst/b"
        // listed, adding "/usr/lib/vst" asks once; a yes replaces the first and erases the second,
        // a no leaves the list as it was.
        if (IsSubDirectory(folder, listed) && folder.size() < listed.size()) {
            if (Ask(folder + " is a parent folder of an existing VST folder, do you want to use this folder instead "
                             "(all its subfolders will be scanned)?",
                    true) == Platform::AlertResponse::Default) {
                m_VSTDirs[i] = folder;
                // Only later entries need checking: an earlier one below the folder would have
                // ended the loop at its own turn.
                m_VSTDirs.erase(std::remove_if(m_VSTDirs.begin() + std::ptrdiff_t(i) + 1, m_VSTDirs.end(),
                                               [&folder](const std::string& later) {
                                                   return IsSubDirectory(folder, later) && later.size() > folder.size();
                                               }),
                                m_VSTDirs.end());
            }
            return;
        }
        if (IsSubDirectory(listed, folder)) {
            Ask(folder + " is a subfolder of an existing VST folder, so you do not need to add it.", false);
            return;
        }
    }
    m_VSTDirs.push_back(folder);
}

void VSTPluginManager::AddCubaseVSTDirectory(const std::string& folder)
{
    for (const std::string& listed : m_CubaseVSTDirs)
        if (listed == folder || IsSubDirectory(folder, listed))
            return;
    m_CubaseVSTDirs.push_back(folder);
}

void VSTPluginManager::RemoveVSTDirectory(const std::string& folder)
{
    m_VSTDirs.erase(std::remove(m_VSTDirs.begin(), m_VSTDirs.end(), folder), m_VSTDirs.end());
    // Taking out the last folder brings the defaults back.
    EnsureDefaultVSTDirs();
}

// With checkUpToDate the scan also changes the disk: outdated wrappers are overwritten, and those
// without a plug-in are deleted and left out of the list. Earlier indexes are void after either
// kind of scan.
void VSTPluginManager::FindPlugins(bool checkUpToDate)
{
    m_Plugins.clear();
    m_Wrapped.clear();
    std::vector<std::string> folders = m_VSTDirs;
    folders.insert(folders.end(), m_CubaseVSTDirs.begin(), m_CubaseVSTDirs.end());
    for (const std::string& folder : folders) {
        PluginFinder finder(folder, VST_EXT);
        for (const std::string& path : finder.found) {
            if (path.find("(Quorvel)") == std::string::npos)
                m_Plugins.push_back(path);
            else if (!checkUpToDate || CheckPluginIsUpToDate(path))
                m_Wrapped.push_back(path);
        }
    }
}

// True means the wrapper stays in the scan's list, false that its plug-in is gone and its removal
// was tried.
bool VSTPluginManager::CheckPluginIsUpToDate(const std::string& wrapper)
{
    // Without a loaded ini file no wrapper's target is known; deleting them all would
    // unwrap every plug-in over a passing read failure.
    if (!m_Config->IsLoaded())
        return true;
    const std::string name = GetFilename(wrapper);
    std::optional<std::string> target = m_Config->FindPluginData(false, name);
    // Another process (a second setup, a hand-made entry) may have written the entry
    // since the file was read: read afresh before taking a wrapper away.
    if (!target || !FileOrDirExists(*target)) {
        m_Config = CreatePluginConfig(GetVSTWrapperIniFile());
        target = m_Config->FindPluginData(false, name);
    }
    if (target && FileOrDirExists(*target)) {
        // Any difference counts, not only an older wrapper, so a newer one is also replaced by the
        // shipped file.
        if (GetPluginChecksum(wrapper, kWrapperExecutable) != IsClientUpToDate()) {
            std::printf("VST plugin \"%s\" is out of date, attempting to upgrade...\n", wrapper.c_str());
            Auth::Copy(ShippedWrapper(), wrapper);
            Auth::FixPlist(ShippedWrapper(), wrapper);
        }
        return true;
    }
    if (!Auth::Delete(wrapper)) {
        const std::string why = FailureReason::Take();
        const std::string lost = "Quorvel cannot find the target plug-in for \"" + name + "\" - it will not work properly.";
        // A helper that never started tried nothing: the wrapper is not in use, and closing
        // the hosts would not help.
        if (Auth::HelperDidNotStart())
            Ask(lost + "\n\nIt could not be deleted: " + why + ".", false);
        else
            Ask(lost + "\n\nIt cannot be deleted as it is currently in use.  Please close all host applications and "
                       "run Quorvel again to fix this problem.",
                false);
    }
    try {
        m_Config->RemovePlugin(false, name);
    } catch (const GeneralError& e) {
        // The entry stays until the file can be written; the scan and the server go on.
        std::fprintf(stderr, "QuorvelServer: plug-in list not saved: %s\n", e.what());
    }
    // Also reached when the deletion failed. The file then has no entry, so the next checking scan
    // that can load the list tries to delete it again.
    return false;
}

std::string VSTPluginManager::GetPlugName(int index) const
{
    return GetRawFilename(GetPlugPath(index));
}

// The one place where an index is checked: the methods that take an index get "" from here when it
// is out of range.
std::string VSTPluginManager::GetPlugPath(int index) const
{
    return index >= 0 && index < GetPlugCount() ? m_Plugins[std::size_t(index)] : std::string();
}

// Goes by the wrappers of the last scan, not by the disk. Enabling and disabling do not touch that
// list, so the answer changes only after another FindPlugins. Both places are tried because
// EnablePlugin may have used either.
bool VSTPluginManager::IsQuorvelled(int index) const
{
    const std::string path = GetPlugPath(index);
    if (path.empty())
        return false;
    const std::string wrapper = MakeQuorvelPath(path);
    for (const std::string& place : {wrapper, InUserFolder(wrapper)})
        if (std::find(m_Wrapped.begin(), m_Wrapped.end(), place) != m_Wrapped.end())
            return true;
    return false;
}

bool VSTPluginManager::IsSDKSupported(int index) const
{
    return !ShouldWrapVST(GetPlugPath(index));
}

bool VSTPluginManager::EnablePlugin(int index)
{
    const std::string path = GetPlugPath(index);
    if (path.empty() || !FileOrDirExists(path)) {
        FailureReason::Set("the plug-in is no longer at " + path);
        return false;
    }
    if (GetExtension(path) != VST_EXT) {
        FailureReason::Set("it is not a VST 2 plug-in library (." + std::string(VST_EXT) + ")");
        return false;
    }
    if (!FileOrDirExists(ShippedWrapper())) {
        FailureReason::Set("the wrapper Quorvel installs is missing: " + ShippedWrapper());
        return false;
    }
    std::string wrapper = MakeQuorvelPath(path);
    // The wrapper goes beside its plug-in unless WrapperFolder names another folder; then it goes
    // into the user's VST folder under the same file name.
    if (WrapperFolder(GetDirectory(wrapper), GetUserVSTDirectory()) != GetDirectory(wrapper))
        wrapper = InUserFolder(wrapper);
    // The entry comes first: a wrapper never stands without it, so a scan running at the
    // same time (the server's, at its start) does not take it away as one whose plug-in
    // has gone. A wrapper that did not arrive must not be reported as installed.
    const std::string unwritten = "the list of wrapped plug-ins could not be written: " + GetVSTWrapperIniFile();
    try {
        if (!m_Config->SetPluginData(false, GetFilename(wrapper), path)) {
            FailureReason::Set(unwritten);
            return false;
        }
    } catch (const std::exception&) {
        FailureReason::Set(unwritten);
        return false;
    }
    if (!Auth::Copy(ShippedWrapper(), wrapper)) {
        try {
            // The entry is withdrawn only if no wrapper stands there. One from an earlier
            // installation still needs it, or the next checking scan would take it away. An error
            // here is passed over, since the failed copy is what gets reported.
            if (!FileOrDirExists(wrapper))
                m_Config->RemovePlugin(false, GetFilename(wrapper));
        } catch (const std::exception&) {
        }
        return false;
    }
    Auth::FixPlist(ShippedWrapper(), wrapper);
    return true;
}

// The reverse order of EnablePlugin: the file goes first, then the entry. If the entry cannot be
// removed it is left without a wrapper, which a scan does not mind, as it starts from the files it
// finds.
bool VSTPluginManager::DisablePlugin(const std::string& wrapper, bool removeEntry)
{
    if (!FileOrDirExists(wrapper) || !Auth::Delete(wrapper))
        return false;
    if (!removeEntry)
        return true;
    try {
        return m_Config->RemovePlugin(false, GetFilename(wrapper));
    } catch (const std::exception&) {
        return false;
    }
}

bool VSTPluginManager::doDisablePlugin(int index, bool removeEntry)
{
    const std::string path = GetPlugPath(index);
    if (path.empty())
        return false;
    const std::string wrapper = MakeQuorvelPath(path);
    if (!FileOrDirExists(wrapper) && !FileOrDirExists(InUserFolder(wrapper))) {
        FailureReason::Set("no wrapper of it was found");
        return false;
    }
    // A missing wrapper makes DisablePlugin return false, so the user's folder is tried when
    // nothing could be removed beside the plug-in.
    return DisablePlugin(wrapper, removeEntry) || DisablePlugin(InUserFolder(wrapper), removeEntry);
}

bool VSTPluginManager::DisablePlugin(int index)
{
    return doDisablePlugin(index, true);
}

// Each folder once, in the order the last scan met them.
std::vector<std::string> VSTPluginManager::GetWrapperFolders() const
{
    std::vector<std::string> folders;
    for (const std::string& wrapper : m_Wrapped)
        if (std::find(folders.begin(), folders.end(), GetDirectory(wrapper)) == folders.end())
            folders.push_back(GetDirectory(wrapper));
    return folders;
}

void VSTPluginManager::Uninstall()
{
    // Works from the lists of the last scan, so FindPlugins must have run before. The entries are
    // left alone here because m_Config->Uninstall deals with the list as a whole at the end.
    for (int i = 0; i < GetPlugCount(); ++i)
        doDisablePlugin(i, false);
    // Wrappers whose plug-in has gone are the system's too.
    for (const std::string& wrapper : m_Wrapped)
        DisablePlugin(wrapper, false);
    m_Config->Uninstall();
}
