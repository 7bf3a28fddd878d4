#include "Preferences/QuorvelDelegate.h"

#include "Preferences/HardwareView.h"
#include "Preferences/NotificationController.h"
#include "Preferences/PreferenceView.h"
#include "Preferences/SoftwareView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventLoop.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/devices/QuorvelDevice.h"
#include "server/notifications/NotificationWrapper.h"
#include "shell/ArdourSearchPath.h"
#include "shell/Auth.h"
#include "shell/ShellBridge.h"

namespace {

// The delegate lives until the process ends, as the application's delegate does: it is
// never destroyed, so nothing of it runs while other statics go at exit.
QuorvelDelegate* gQuorvelDelegate = nullptr;

void OnMain(std::function<void()> fn)
{
    if (Platform::IsMainThread())
        fn();
    else
        Platform::PostToMainThread(std::move(fn));
}

} // namespace

QuorvelDelegate* QuorvelDelegate::Get()
{
    return gQuorvelDelegate;
}

QuorvelDelegate& QuorvelDelegate::Create()
{
    std::make_unique<QuorvelDelegate>().release();  // kept by gQuorvelDelegate
    return *gQuorvelDelegate;
}

QuorvelDelegate::QuorvelDelegate()
{
    NotificationWrapper::registerCallBack(myDisplayNotification, this);
    ReadScreen();
    topLeftCorner[0] = width - NOTIF_WIDTH;
    topLeftCorner[1] = height;
    QuorvelApp* app = QuorvelApp::Get();
    setPositionNamed(app->NotificationPosition());
    notificationsActive = app->ShowNotifications();
    hud1 = NotificationController::Create();
    keyEquivalentEnabled = false;
    enableApplicationMenuFlag = false;
    Platform::SetWillTerminateHandler([] {
        if (gQuorvelDelegate)
            gQuorvelDelegate->applicationWillTerminate();
    });
    // Last: a constructor that throws leaves no delegate behind for the exit to call.
    gQuorvelDelegate = this;
}

QuorvelDelegate::~QuorvelDelegate()
{
    if (window)
        window->SetDelegate(nullptr);
}

void QuorvelDelegate::awakeFromNib()
{
    if (window)
        window->SetDelegate(this);
    ServerClient::SetConnectionCallback(this, ConnectionCallback);
}

void QuorvelDelegate::ReadScreen()
{
    const Platform::Rect screen = Platform::MainScreenFrame();
    width = int(screen.w);
    height = int(screen.h);
}

// Windows and pages ------------------------------------------------------------------------

void QuorvelDelegate::showPrefs(int page)
{
    Platform::ActivateIgnoringOtherApps();
    if (window)
        window->Show();
    if (tabView)
        tabView->SelectTab(page);
}

void QuorvelDelegate::showHelp()
{
    if (QuorvelAppImpl* app = QuorvelAppImpl::Get())
        app->ShowHelp();
}

void QuorvelDelegate::hidePrefs()
{
    if (window)
        window->Close();
}

void QuorvelDelegate::updateDevices()
{
    if (hardware) {
        hardware->updateDevicesMenu();
        hardware->updatePluginList();
        hardware->updateContextualInfo();
    }
    if (preferencePanel)
        preferencePanel->updateDevicesMenu();
    if (softwarePanel)
        softwarePanel->updateDevicesMenu();
}

void QuorvelDelegate::updateClientList()
{
    if (hardware)
        hardware->updatePluginList();
}

void QuorvelDelegate::ConnectionCallback(void*)
{
    // The pages are reached through the delegate when the posts run, so a post never
    // outlives what it refreshes.
    Platform::PostToMainThread([] {
        if (gQuorvelDelegate && gQuorvelDelegate->softwarePanel)
            gQuorvelDelegate->softwarePanel->updateConnectionStatus();
    });
    Platform::PostToMainThread([] {
        if (gQuorvelDelegate && gQuorvelDelegate->hardware)
            gQuorvelDelegate->hardware->updatePluginList();
    });
}

// The main menu ----------------------------------------------------------------------------

void QuorvelDelegate::mainMenuSelected(int tag)
{
    QuorvelAppImpl* app = QuorvelAppImpl::Get();
    switch (tag) {
    case 0: ShowPrefs(3); break;
    case 1: ShowPrefs(0); break;
    case 2: app->OnLoadMapping(); break;
    case 3: app->OnSaveMapping(); break;
    case 4: app->OnSaveMappingAs(); break;
    case 5: app->OnAddPage(); break;
    case 6: app->OnRemovePage(); break;
    case 7: app->OnClearAll(); break;
    case 8: app->OnSetAsDefault(); break;
    case 9: app->OnRevertToClient(); break;
    case 10: app->OnPageDown(); break;
    case 11: app->OnPageUp(); break;
    case 12: app->ShowWindow(false); break;
    default: break;
    }
}

bool QuorvelDelegate::validateMenuItem(int tag) const
{
    const bool mapping = enableApplicationMenuFlag && keyEquivalentEnabled;
    switch (tag) {
    case 0:
    case 1: return true;
    case 10: return mapping && !pageMax;
    case 11: return mapping && !pageMin;
    default: return tag >= 2 && tag <= 9 ? mapping : keyEquivalentEnabled;
    }
}

bool QuorvelDelegate::ChooseMainMenuItem(int tag)
{
    if (!validateMenuItem(tag))
        return false;
    mainMenuSelected(tag);
    return true;
}

void QuorvelDelegate::applicationWillTerminate()
{
    QuorvelAppImpl::Get()->OnExit();
}

void QuorvelDelegate::uninstall()
{
    HidePrefs();
    if (softwarePanel)
        softwarePanel->uninstall();
    Auth::Uninstall();
    // What the setup added to a DAW's own settings goes too; the user's own entries stay.
    std::string why;
    if (!ArdourSearchPath::UndoAll(why))
        Platform::DisplayAlert({"Quorvel", "Quorvel could not take its folders out of Ardour's VST 2 folders: " + why +
                                               ".\n\nYou can take them out in Ardour: Edit > Preferences > Plugins > "
                                               "VST, \"Edit\" beside \"Linux VST2 Path:\".",
                                "OK", "", "", Platform::AlertResponse::Default});
    // The login entry is the system's too; the user's maps and preferences stay.
    PreferenceView::deleteAppFromLoginItem();
    QuitEventLoop();
}

void QuorvelDelegate::confirmUninstall()
{
    const Platform::AlertRequest question{
        "Uninstall Quorvel",
        "This removes the Quorvel wrappers of your plug-ins, the folders the setup added to your DAWs' settings, the "
        "helper tool and the login item, then quits. Your mappings are kept.\n\nSessions saved with wrapped "
        "plug-ins lose them: your host reports those plug-ins as missing when it opens such a session.",
        "Uninstall", "Cancel", "", Platform::AlertResponse::Alternate};
    if (Platform::DisplayAlert(question) == Platform::AlertResponse::Default)
        uninstall();
}

// Notifications ----------------------------------------------------------------------------

void QuorvelDelegate::myDisplayNotification(void* context, int type, std::string title, std::string line1,
                                            std::string line2, View::Event action)
{
    if (type != 2 && type != 3 && type != 4)
        return;
    // The command travels with its texts, so the link runs the command of what is shown.
    OnMain([context, type, title = std::move(title), line1 = std::move(line1), line2 = std::move(line2),
            action = std::move(action)] {
        auto* self = static_cast<QuorvelDelegate*>(context);
        if (self != gQuorvelDelegate)
            return;
        if (type == 2)
            self->displayNotificationIfVisible(title, line1, line2, action.text, action);
        else
            self->displayNotification(title, line1, line2, action.text, type == 4, action);
    });
}

void QuorvelDelegate::displayNotification(const std::string& title, const std::string& line1,
                                          const std::string& line2, const std::string& linkText, bool sticky,
                                          const View::Event& action)
{
    if (!notificationsActive || !hud1)
        return;
    NotificationPanel& panel = hud1->Panel();
    panel.SetFrameTopLeftPoint(topLeftCorner[0], topLeftCorner[1]);
    panel.setPlugName(title);
    panel.setParameterName(line1);
    hud1->displayNotification(sticky ? -1 : timeToLive, 0, title, line1, line2, linkText, action);
}

void QuorvelDelegate::displayNotificationIfVisible(const std::string& title, const std::string& line1,
                                                   const std::string& line2, const std::string& linkText,
                                                   const View::Event& action)
{
    if (!notificationsActive || !hud1 || !hud1->Panel().IsVisible())
        return;
    displayNotification(title, line1, line2, linkText, false, action);
}

void QuorvelDelegate::setPositionNamed(int position)
{
    ReadScreen();
    QuorvelAppImpl* app = QuorvelAppImpl::Get();
    app->SetNotificationPosition(position);
    app->SavePrefs();
    notificationPosition = position;
    const double w = width, h = height;
    switch (position) {
    case 1: topLeftCorner[0] = w - NOTIF_WIDTH; topLeftCorner[1] = h - 20; break;
    case 2: topLeftCorner[0] = w - NOTIF_WIDTH; topLeftCorner[1] = NOTIF_HEIGHT; break;
    case 3: topLeftCorner[0] = 0; topLeftCorner[1] = NOTIF_HEIGHT; break;
    case 4: topLeftCorner[0] = 0; topLeftCorner[1] = h - 20; break;
    default: break;
    }
}

void QuorvelDelegate::fireAction()
{
    if (gQuorvelDelegate && gQuorvelDelegate->hud1)
        FireAction(gQuorvelDelegate->hud1->LinkEvent());
}

void QuorvelDelegate::FireAction(const View::Event& action)
{
    switch (action.type) {
    case View::OPEN_MAPPING_EDITOR:
        QuorvelAppImpl::Get()->EditMappingForDevice(action.extra, action.param & 0x1FFFFFFF, true);
        break;
    case View::ENABLE_LEARN: {
        // The link reads "Turn Learn OFF": it ends learn on the device that raised it,
        // however often it is clicked. The raiser names it by its place in the device
        // list, where both ports of a two-port controller count.
        const DeviceList::Pin pin;
        const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
        if (action.param >= 0 && action.param < int(devices.size()))
            devices[std::size_t(action.param)]->ExitLearn();
        break;
    }
    case View::OPEN_PREFERENCES:
        QuorvelApp::Get()->ShowPreferences(action.param);
        break;
    default:
        break;
    }
}
