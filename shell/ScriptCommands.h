#pragma once
// The scripting commands of the application: uninstall, and wipe (the same). Each posts
// the application delegate's uninstall to the main thread and returns at once. They
// arrive as application events of the class 'Qrvl' ('unin', 'wipe'), which only this
// process can deliver: nothing outside the user's own session reaches them.
//
// Thread contract: the commands may run on any thread; registering runs on the main thread.
#include <cstdint>

constexpr std::uint32_t kQuorvelSuite = 0x5172766C;       // 'Qrvl'
constexpr std::uint32_t kUninstallCommandID = 0x756E696E;  // 'unin'
constexpr std::uint32_t kWipeCommandID = 0x77697065;       // 'wipe'

class UninstallCommand {
public:
    virtual ~UninstallCommand() = default;
    // Posts the delegate's uninstall; no result.
    virtual void performDefaultImplementation();
};

class WipeCommand : public UninstallCommand {};

// Makes both commands available as application events.
void RegisterScriptCommands();
