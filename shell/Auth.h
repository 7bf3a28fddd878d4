#pragma once
// The privileged helper client: the plug-in managers change the hosts' plug-in folders
// and the DAW bundles only through these functions, each handed to the helper tool.
// Each failing operation prints one line to standard output. Paths travel as UTF-8 text.
//
// Thread contract: any thread; each command opens and closes its own connection.
#include "platform/security/Authorization.h"

#include <string>

namespace Auth {

constexpr const char* kHelperLabel = "com.haldmere.quorvel.pluginhelper";

bool Copy(const std::string& source, const std::string& target);
bool Move(const std::string& source, const std::string& target);
bool Delete(const std::string& target);
bool MakeDirectory(const std::string& target);
bool FixPlist(const std::string& original, const std::string& target);
// Removes the helper tool.
bool Uninstall();
// Whether the last command of this thread failed because the helper tool could not be
// started (then nothing was tried on the disk). Each failing command also names its
// cause (FailureReason.h).
bool HelperDidNotStart();

// The process-wide client: the authorization and the installing of the tool.
class Client {
public:
    static Client& instance();
    // Sends one command (keys and values side by side); whether the response's result
    // key is true with no error.
    bool execute(const char* const* keys, const std::string* values, int count, const char* resultKey);
    bool requestAuthorization();
    bool installHelper();
    bool removeHelper();

private:
    Client() = default;
    Platform::AuthorizationRef m_Authorization = nullptr;
    bool m_ToolInstalled = false;
};

// Tests: how often Uninstall ran, and a function that runs with each call.
int UninstallCallsForTesting();
void SetUninstallHookForTesting(void (*hook)());

} // namespace Auth
