#pragma once
// Every place on disk that the system uses. Nothing is cached: each call asks the
// folder lookup again. A folder that cannot be found contributes an empty text, so a
// derived path then starts with its own suffix.
#include <string>
#include <vector>

// The folder of that domain and four-character type as a path; "" on any failure.
std::string GetMacFolder(int domain, int folderType, int create);

std::string GetUserSupportDir();          // ".../Haldmere/Quorvel Omnivale/" (ends with "/")
std::string GetUserQuorvelDir();          // the user's control maps ("Mappings")
std::string GetUserQuorvelInstanceDir();  // control maps per client instance ("Mappings/Instances")
std::string GetVSTWrapperIniFile();       // the wrapper ini file
std::string GetServerExecutable();        // the server bundle ".../QuorvelServer.app"
std::string GetServerDirectory();         // the Applications folder itself
std::string GetResourcesDirectory();      // the server's resources
std::string GetHUDResourcesDirectory();   // images of the on-screen view (the resources)
std::string GetSystemQuorvelDir();        // factory control maps
std::string GetProToolsDirectory();       // ".../Digidesign/" under the system's support folder
// The user's Audio Unit components; "" while the folder is missing: it is made only when
// the user wraps an Audio Unit (MakeUserAUDirectory), not in every home.
std::string GetUserAUDirectory();
std::string MakeUserAUDirectory();        // the same folder, created when missing
std::string GetUserVSTDirectory();        // the user's VST plug-ins, "~/.vst" (created)
std::string GetSystemVSTDirectory();      // the system's VST plug-ins, "/usr/lib/vst" under the root
// Every folder where Linux hosts look for VST 2 plug-ins, the two above first.
std::vector<std::string> GetLinuxVSTDirectories();
std::string GetUserVST3Directory();       // the user's VST3 plug-ins, "~/.vst3" (not created)
// Where the wrapper of a plug-in lying in pluginFolder goes: that folder when the user
// may change it (the helper tool runs as the user and is given no more), else the
// user's own folder of the format, which every Linux host searches too.
std::string WrapperFolder(const std::string& pluginFolder, const std::string& userFolder);
// Every folder where Linux hosts look for VST3 plug-ins, the user's "~/.vst3" first.
std::vector<std::string> GetLinuxVST3Directories();
std::string GetTempDirectory();           // the user's temporary items (created)
std::string GetHostMemoryName();          // "QuorvelServer": stem of the shared-memory blocks
std::string GetClientLockName();          // "HaldmereQuorvelClient": the registry's request lock

// Appends the name of every entry of the directory ("." and ".." included) in the order
// the system lists them; 0, or the system error number when it cannot be opened.
int GetDir(std::string path, std::vector<std::string>& names);
