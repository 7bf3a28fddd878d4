#include "shell/QuorvelDelegate.h"

#include "platform/ui/EventLoop.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/devices/QuorvelDevice.h"
#include "server/notifications/NotificationWrapper.h"
#include "shell/ShellBridge.h"

namespace {

// Main thread only.
bool g_Exists = false;
int g_DeviceRefreshes = 0;
int g_ClientRefreshes = 0;
std::vector<ShownNotification> g_Shown;

// Types 3 and 4 show a panel; 2 shows one only while panels are up, which never happens
// headless; anything else shows nothing.
void OnNotification(void*, int type, std::string title, std::string message, std::string detail,
                    View::Event action)
{
    if (type != 3 && type != 4)
        return;
    Platform::PostToMainThread([type, title = std::move(title), message = std::move(message),
                                detail = std::move(detail), action = std::move(action)] {
        g_Shown.push_back({type, title, message, detail, action});
    });
}

} // namespace

void OnUpdateDevices()
{
    Platform::PostToMainThread([] { ++g_DeviceRefreshes; });
}

void OnUpdateClientList()
{
    Platform::PostToMainThread([] { ++g_ClientRefreshes; });
}

namespace QuorvelDelegate {

void Create()
{
    if (g_Exists)
        return;
    g_Exists = true;
    NotificationWrapper::registerCallBack(OnNotification, nullptr);
}

bool Exists()
{
    return g_Exists;
}

void FireAction(const View::Event& action)
{
    switch (action.type) {
    case View::OPEN_MAPPING_EDITOR:
        QuorvelAppImpl::Get()->EditMappingForDevice(action.extra, action.param & 0x1FFFFFFF, true);
        break;
    case View::ENABLE_LEARN: {
        // The link reads "Turn Learn OFF": it only ever ends learn, on the device that
        // raised it, however often it is clicked.
        const std::vector<QuorvelDevice*> devices = DeviceList::GetAllPhysicalDevices();
        if (action.param >= 0 && action.param < int(devices.size()))
            devices[std::size_t(action.param)]->ExitLearn();
        break;
    }
    case View::OPEN_PREFERENCES:
        ShowPrefs(action.param);
        break;
    default:
        break;
    }
}

int DeviceListRefreshes()
{
    return g_DeviceRefreshes;
}

int ClientListRefreshes()
{
    return g_ClientRefreshes;
}

std::vector<ShownNotification> Notifications()
{
    return g_Shown;
}

void ResetForTesting()
{
    g_Exists = false;
    g_DeviceRefreshes = g_ClientRefreshes = 0;
    g_Shown.clear();
    NotificationWrapper::registerCallBack(nullptr, nullptr);
}

} // namespace QuorvelDelegate
