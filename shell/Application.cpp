// Loading the application and running its event loop.
#include "platform/ui/EventLoop.h"
#include "platform/ui/ProcessArguments.h"
#include "platform/ui/QuitSignals.h"
#include "shell/QuorvelDelegate.h"
#include "shell/ShellBridge.h"

bool ApplicationLoad()
{
    // A signal ends the application as the menu's Quit does.
    Platform::InstallQuitSignals(QuitEventLoop);
    return true;
}

int RunEventLoop()
{
    QuorvelDelegate::Create();
    const auto arguments = Platform::ProcessArguments();
    if (arguments.size() > 1 && arguments[1] == "-setup")
        ShowPrefs(1);
    Platform::RunApplicationEventLoop();
    return 1;
}

void QuitEventLoop()
{
    Platform::QuitApplicationEventLoop();
}
