#include "shell/ScriptCommands.h"

#include "Preferences/QuorvelDelegate.h"
#include "platform/ui/AppleEvents.h"
#include "platform/ui/EventLoop.h"

namespace {

int OnUninstall(const Platform::AppleEvent*, Platform::AppleEvent*, long)
{
    UninstallCommand().performDefaultImplementation();
    return 0;
}

int OnWipe(const Platform::AppleEvent*, Platform::AppleEvent*, long)
{
    WipeCommand().performDefaultImplementation();
    return 0;
}

} // namespace

void UninstallCommand::performDefaultImplementation()
{
    Platform::PostToMainThread([] {
        if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
            delegate->uninstall();
    });
}

void RegisterScriptCommands()
{
    Platform::AEInstallEventHandler(kQuorvelSuite, kUninstallCommandID, OnUninstall, 0, false);
    Platform::AEInstallEventHandler(kQuorvelSuite, kWipeCommandID, OnWipe, 0, false);
}
