/*
 * Turns each file operation into a dictionary of text keys and values and hands it to the
 * privileged helper tool, which works on the disk. All operations take one path: Run puts the
 * command name first, then Client::execute checks the texts, installs the tool when needed, sends
 * the request and reads the answer. The authorization and the installed flag live in a single
 * client under one lock, taken by execute and Auth::Uninstall and not by the methods they call. A
 * failing file operation leaves a sentence for the user in FailureReason.
 */
#include "shell/Auth.h"

#include "BAS/BetterAuthorizationSampleLib.h"
#include "BAS/HelperProtocol.h"
#include "common/Folders.h"
#include "midi/Utf8Text.h"
#include "platform/security/ServiceManagement.h"
#include "shell/FailureReason.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

int g_Calls = 0;
void (*g_Hook)() = nullptr;
// The client is shared by the main thread and the setup sheet's wrapping thread.
std::mutex g_ClientLock;

// The null entry closes the list. A new command needs an entry here and a case in WhatFailed,
// whose last line words any name it does not know as a property list repair.
const BASCommandSpec kSampleCommandSet[] = {
    {"WrapVST", nullptr}, {"Delete", nullptr}, {"Plist", nullptr}, {"MkDir", nullptr}, {"Move", nullptr},
    {nullptr, nullptr}};

// The rights may be asked for with a dialog, and they are obtained ahead of the work that uses
// them.
constexpr std::uint32_t kRightsFlags = Platform::kAuthorizationFlagInteractionAllowed |
                                       Platform::kAuthorizationFlagExtendRights |
                                       Platform::kAuthorizationFlagPreAuthorize;

// Slot 0 holds the command, which WhatFailed reads back as values[0]; the arguments follow from
// slot 1. With four slots a command can carry at most three arguments. Move, for example, fills
// slots 0 to 2 and sends a count of 3.
bool Run(const char* command, std::initializer_list<std::pair<const char*, std::string>> args)
{
    const char* keys[4] = {BAS::kCommandKey};
    std::string values[4] = {command};
    int count = 1;
    for (const auto& [key, value] : args) {
        keys[count] = key;
        values[count] = value;
        ++count;
    }
    return Auth::Client::instance().execute(keys, values, count, "Result");
}

// The request never reached a tool: nothing listens at the socket, or its folder is gone.
// (Error numbers beyond 103 come back as they are.)
bool IsGone(std::int32_t status)
{
    // ENOENT and EACCES arrive with kBASErrnoBase added, while ECONNREFUSED, 111 on Linux, lies
    // beyond 103 and is compared bare.
    return status == ECONNREFUSED || status == kBASErrnoBase + ENOENT || status == kBASErrnoBase + EACCES;
}

// One flag per thread, so that HelperDidNotStart answers for the caller's own last command even
// when another thread's command ran in between.
thread_local bool t_HelperDidNotStart = false;

// A path the request can carry: UTF-8 text without control characters, which the XML
// form of the request cannot hold. File names on Linux are bytes; most are UTF-8.
bool IsSendable(const std::string& text)
{
    // Read as unsigned, because the bytes of a multi-byte character (0x80 and above) could
    // otherwise be negative and pass for control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    // Text counts as UTF-8 when the conversion gives it back unchanged.
    return Utf8FromBytes(text) == text;
}

// An absent key gives an empty string.
std::string Value(const char* const* keys, const std::string* values, int count, const char* key)
{
    for (int i = 0; i < count; ++i)
        if (std::string(keys[i]) == key)
            return values[i];
    return {};
}

// What the tool could not do, as the user is told it.
std::string WhatFailed(const char* const* keys, const std::string* values, int count)
{
    const std::string command = values[0], target = Value(keys, values, count, "Target");
    const std::string tool = "the plug-in helper tool could not ";
    if (command == "WrapVST")
        return tool + "copy the wrapper to " + target;
    if (command == "Delete")
        return tool + "delete " + target;
    if (command == "MkDir")
        return tool + "make the folder " + target;
    if (command == "Move")
        return tool + "move " + Value(keys, values, count, "Source") + " to " + target;
    return tool + "repair the property list of " + target;
}

// Why a command the tool answered failed.
std::string WhyRefused(std::int32_t error, const char* const* keys, const std::string* values, int count)
{
    // EPERM gets its own sentence, because it refuses the place and not the operation. Other
    // errors are given by number. With error 0 the tool answered but its result was not true, so
    // the command's own wording is used.
    if (error == kBASErrnoBase + EPERM)
        return "the plug-in helper tool changes files only inside the plug-in folders, and never through a symbolic "
               "link inside one: " +
               Value(keys, values, count, "Target");
    if (error != 0)
        return "the plug-in helper tool answered with error " + std::to_string(error);
    return WhatFailed(keys, values, count);
}

} // namespace

namespace Auth {

Client& Client::instance()
{
    static Client* client = new Client;  // never destroyed: commands may come until exit
    return *client;
}

// The authorization is created once and kept, but the two rights are asked for on each call. A
// failed creation leaves the pointer null, so the next call tries again.
bool Client::requestAuthorization()
{
    if (m_Authorization == nullptr) {
        const Platform::OSStatus status = Platform::AuthorizationCreate(&m_Authorization);
        if (status != Platform::errAuthorizationSuccess) {
            std::printf("Failed to create AuthorizationRef, return code %i\n", int(status));
            FailureReason::Set("the permission to change the plug-in folders was not given");
            m_Authorization = nullptr;
            return false;
        }
    }
    const Platform::OSStatus status = Platform::AuthorizationCopyRights(
        m_Authorization, {"com.apple.ServiceManagement.blesshelper", "com.apple.ServiceManagement.daemons.modify"},
        kRightsFlags);
    if (status != Platform::errAuthorizationSuccess) {
        std::printf("Failed to obtain rights for AuthorizationRef, return code %i\n", int(status));
        FailureReason::Set("the permission to change the plug-in folders was not given");
        return false;
    }
    return true;
}

// Takes no lock: execute calls it with g_ClientLock held. The flag is set only after success, so
// the next command repeats a failed install.
bool Client::installHelper()
{
    if (!requestAuthorization())
        return false;
    std::string error;
    if (!Platform::SMJobBless(GetServerExecutable(), kHelperLabel, m_Authorization, &error)) {
        if (error.empty())
            std::printf("Failed to install authorization helper tool.\n");
        else
            std::printf("Failed to install authorization helper tool:\n%s\n", error.substr(0, 1024).c_str());
        FailureReason::Set("the plug-in helper tool could not be started" + (error.empty() ? "" : ": " + error));
        return false;
    }
    m_ToolInstalled = true;
    return true;
}

// Takes no lock either; Auth::Uninstall holds it. With the flag cleared, a command that comes
// later installs the tool again.
bool Client::removeHelper()
{
    if (!requestAuthorization())
        return false;
    std::string error;
    if (!Platform::SMJobRemove(kHelperLabel, m_Authorization, &error)) {
        if (error.empty())
            std::printf("Failed to uninstall authorization helper tool.\n");
        else
            std::printf("Failed to uninstall authorization helper tool:\n%s\n", error.substr(0, 1024).c_str());
        return false;
    }
    m_ToolInstalled = false;
    return true;
}

bool Client::execute(const char* const* keys, const std::string* values, int count, const char* resultKey)
{
    // Held for the whole exchange, installing and resending included, so commands run one at a
    // time. The mutex is not recursive: nothing called from here may start another command.
    std::lock_guard<std::mutex> hold(g_ClientLock);
    // Cleared before the first early return, so that a refused path is not reported as a tool that
    // did not start.
    t_HelperDidNotStart = false;
    auto request = Platform::PropertyList::CreateDictionary();
    for (int i = 0; i < count; ++i) {
        // Checked before the tool is installed, so a path that cannot be sent does not ask the
        // user for permission first.
        if (!IsSendable(values[i])) {
            FailureReason::Set("the plug-in helper tool takes only paths of UTF-8 text without control characters: " +
                               Utf8FromBytes(values[i]));
            return false;
        }
        request->SetString(keys[i], values[i]);
    }
    if (!m_ToolInstalled && !installHelper()) {
        t_HelperDidNotStart = true;
        return false;
    }
    std::unique_ptr<Platform::PropertyList> response;
    std::int32_t status =
        BASExecuteRequestInHelperTool(m_Authorization, kSampleCommandSet, kHelperLabel, *request, &response);
    // A tool that has ended since (or its folder gone with it) is started again, once.
    if (IsGone(status)) {
        // Resending cannot carry out a move twice, because these statuses mean that no tool
        // received the first request. The flag goes down first, so that after a failed install the
        // next command begins with installing. A second such status is not retried but reported
        // below.
        m_ToolInstalled = false;
        if (!installHelper()) {
            t_HelperDidNotStart = true;
            return false;
        }
        status = BASExecuteRequestInHelperTool(m_Authorization, kSampleCommandSet, kHelperLabel, *request, &response);
    }
    // The status speaks for the exchange alone; what became of the command is in the response.
    if (status != 0 || !response) {
        FailureReason::Set(status == kBASErrorCancelled
                               ? std::string("the permission to change the plug-in folders was not given")
                               : "the plug-in helper tool did not answer (error " + std::to_string(status) + ")");
        return false;
    }
    const std::int32_t error = BASGetErrorFromResponse(*response);
    // A missing result key counts as false.
    const bool ok = error == 0 && response->GetBool(resultKey).value_or(false);
    // Closed before the outcome is looked at, so a refused command leaves no descriptors open
    // either.
    BASCloseDescriptorArray(*response);
    if (!ok)
        FailureReason::Set(WhyRefused(error, keys, values, count));
    return ok;
}

// Travels under the command name WrapVST.
bool Copy(const std::string& source, const std::string& target)
{
    if (Run("WrapVST", {{"Source", source}, {"Target", target}}))
        return true;
    std::printf("Quorvel plugin manager: unable to copy plugin %s\n", target.c_str());
    return false;
}

bool Move(const std::string& source, const std::string& target)
{
    if (Run("Move", {{"Source", source}, {"Target", target}}))
        return true;
    std::printf("Quorvel plugin manager: unable to move file from %s to %s\n", source.c_str(), target.c_str());
    return false;
}

bool Delete(const std::string& target)
{
    if (Run("Delete", {{"Target", target}}))
        return true;
    std::printf("Quorvel plugin manager: unable to delete %s\n", target.c_str());
    return false;
}

bool MakeDirectory(const std::string& target)
{
    if (Run("MkDir", {{"Target", target}}))
        return true;
    std::printf("Quorvel plugin manager: unable to make directory %s\n", target.c_str());
    return false;
}

bool FixPlist(const std::string& original, const std::string& target)
{
    if (Run("Plist", {{"Original", original}, {"Target", target}}))
        return true;
    std::printf("Quorvel plugin manager: unable to repair plist for plugin %s\n", original.c_str());
    return false;
}

bool HelperDidNotStart()
{
    return t_HelperDidNotStart;
}

// The hook runs before the lock is taken, so it may send commands itself without a deadlock.
bool Uninstall()
{
    ++g_Calls;
    if (g_Hook)
        g_Hook();
    // Keeps the tool from being removed in the middle of another thread's command.
    std::lock_guard<std::mutex> hold(g_ClientLock);
    return Client::instance().removeHelper();
}

int UninstallCallsForTesting()
{
    return g_Calls;
}

void SetUninstallHookForTesting(void (*hook)())
{
    g_Hook = hook;
}

} // namespace Auth
