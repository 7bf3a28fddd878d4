#include "shell/DawPluginFolders.h"

#include "platform/folders/FolderLookup.h"
#include "shell/ArdourSearchPath.h"

#include <algorithm>

namespace {

bool IsArdour(const std::string& daw)
{
    return daw.find("Ardour") != std::string::npos;
}

bool IsReaper(const std::string& daw)
{
    return daw.find("REAPER") != std::string::npos;
}

// The VST 2 folders REAPER for Linux searches as it comes, with their subfolders.
const std::vector<std::string> kReaperFolders = {"~/.vst", "/usr/lib/vst", "/usr/local/lib/vst"};

std::string Shown(const std::string& folder)
{
    const std::string home = Platform::HomeFolder();
    return !home.empty() && folder.rfind(home + "/", 0) == 0 ? "~" + folder.substr(home.size()) : folder;
}

} // namespace

DawPluginFolders DawPluginFolders::For(const std::string& daw, const std::vector<std::string>& wrapperFolders)
{
    DawPluginFolders result;
    result.daw = daw;
    if (IsArdour(daw)) {
        const int version = ArdourSearchPath::VersionFor(daw);
        if (version <= 0) {
            result.problem = "the version of " + daw + " is not known";
            result.missing = wrapperFolders;
            return result;
        }
        const std::optional<std::vector<std::string>> missing =
            ArdourSearchPath(ArdourSearchPath::ConfigFolder(version)).Missing(wrapperFolders, result.problem);
        result.missing = missing ? *missing : wrapperFolders;
        result.canAdd = missing.has_value();
    } else if (IsReaper(daw)) {
        for (const std::string& folder : wrapperFolders)
            if (std::none_of(kReaperFolders.begin(), kReaperFolders.end(),
                             [&](const std::string& searched) { return SearchesFolder(searched, folder); }))
                result.missing.push_back(folder);
    }
    return result;
}

std::string DawPluginFolders::List() const
{
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i)
        list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + Shown(missing[i]);
    return list;
}

std::string DawPluginFolders::Instructions() const
{
    if (IsReaper(daw))
        return "In REAPER, choose Options > Preferences > Plug-ins > VST, add " + List() +
               " to the VST plug-in paths (separated by \";\") and click \"Re-scan\".";
    return "In " + daw + ", choose Edit > Preferences > Plugins > VST, click \"Edit\" beside \"Linux VST2 Path:\" and "
           "add " + List() + ", then choose Window > Plugin Manager and click \"Discover New/Updated\".";
}

bool DawPluginFolders::Add(std::string& why) const
{
    if (!canAdd) {
        why = problem;
        return false;
    }
    return ArdourSearchPath(ArdourSearchPath::ConfigFolder(ArdourSearchPath::VersionFor(daw))).Add(missing, why);
}

std::string DawPluginFolders::AfterAdding() const
{
    return daw + " now looks for VST 2 plug-ins in " + List() + ". Start it, choose Window > Plugin Manager and click "
           "\"Discover New/Updated\" to list the wrapped plug-ins.";
}
