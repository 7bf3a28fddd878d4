// The entry point of QuorvelServer, in the library so that tests can run it.
#include "common/MessageBox.h"
#include "platform/core/StageTrace.h"
#include "platform/ui/AppleEvents.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/SystemVersion.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/app/ServerMain.h"
#include "shell/ShellBridge.h"

#include <sys/resource.h>

namespace {

constexpr long kFirstSupportedVersion = 0x1040;

// The re-open-application event: nothing to do, the menu-bar item is always there.
int OnReOpenApp(const Platform::AppleEvent*, Platform::AppleEvent*, long)
{
    return 0;
}

// Every descriptor the system allows this process: clients, devices and phones share
// them, and the soft limit is often far below what may be had.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int QuorvelServerMain(int argc, char** argv)
{
    // A second start: the server of this user that runs takes it over (its preferences
    // come up), and this one ends at once.
    if (QuorvelAppImpl::HandOverToRunningServer(argc, argv, 0))
        return 0;
    RaiseDescriptorLimit();
    Platform::StageTrace::Open("server");
    // Before any window is made: the windows appear on the desktop when there is one.
    Platform::StartDesktop();
    ApplicationLoad();
    long version = 0;
    if (Platform::GetSystemVersion(version) == 0 && version < kFirstSupportedVersion) {
        ShowMessageBox(nullptr, "Quorvel requires Mac OS X 10.4 or later.", "Quorvel", 0);
        return 0;
    }
    Platform::AEInstallEventHandler(Platform::kCoreEventClass, Platform::kAEReopenApplication, OnReOpenApp, 0, false);
    QuorvelAppImpl::Run(argc, argv);
    return 0;
}
