#pragma once
// The application delegate: created when the "MainMenu" nib loads. It owns the
// preferences window with its tab view and pages, and the notification panel with its
// placement; it carries out the main menu's commands and says which are enabled, hears
// of client connections, refreshes the pages on device and client changes, runs the
// server's shut-down when the application terminates, and the scripting uninstall.
//
// Thread contract: main thread only, except myDisplayNotification and
// ConnectionCallback, which run on the raising thread and hand their work to the main
// thread without waiting.
#include "platform/ui/Controls.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/Nib.h"
#include "server/view/ViewEvent.h"

#include <memory>
#include <string>

class HardwareView;
class PreferenceView;
class SoftwareView;
class NotificationController;

class QuorvelDelegate : public Platform::NibOwner, public Platform::IWindowDelegate {
public:
    static constexpr int NOTIF_WIDTH = 359, NOTIF_HEIGHT = 143;

    // The one delegate (gQuorvelDelegate); null before the main menu loaded.
    static QuorvelDelegate* Get();
    // Creates the one delegate for the process (the main menu's nib does).
    static QuorvelDelegate& Create();

    // init: registers the notification function, places the panel, loads "hud".
    QuorvelDelegate();
    ~QuorvelDelegate() override;
    void awakeFromNib();

    void showPrefs(int page);
    void hidePrefs();
    // The main menu's help: the view window with each device's start-up page.
    void showHelp();
    void updateDevices();
    void updateClientList();
    // A client connected or disconnected (server thread): posts the pages' refresh.
    static void ConnectionCallback(void* context);

    // The view window's reports.
    void setPageMax(bool on) { pageMax = on; }
    void setPageMin(bool on) { pageMin = on; }
    void enableApplicationMenu(bool on) { enableApplicationMenuFlag = on; }
    void keystrokeLearnNotify(bool on) { keyEquivalentEnabled = !on; }

    // The main menu's command items by tag.
    void mainMenuSelected(int tag);
    bool validateMenuItem(int tag) const;
    // Tests, as the user: chooses the main menu item (when enabled); whether it was.
    bool ChooseMainMenuItem(int tag);

    void applicationWillTerminate();
    void uninstall();
    // The user's uninstall (menu, software page): asks first, then uninstalls.
    void confirmUninstall();

    // Notifications.
    void displayNotification(const std::string& title, const std::string& line1, const std::string& line2,
                             const std::string& linkText, bool sticky, const View::Event& action = {328, 0, "", -1});
    void displayNotificationIfVisible(const std::string& title, const std::string& line1, const std::string& line2,
                                      const std::string& linkText, const View::Event& action);
    void setPositionNamed(int position);
    // Runs the command of the notification on screen.
    static void fireAction();
    // Runs a link's command: 327 edits client extra's map on device id param, 269 ends
    // learn on the device at index param of the device list, 258 opens the preferences.
    static void FireAction(const View::Event& action);

    void setTimeToLive(int seconds) { timeToLive = seconds; }
    int getTimeToLive() const { return timeToLive; }
    void setNotificationsActive(bool on) { notificationsActive = on; }
    bool getNotificationsActive() const { return notificationsActive; }
    int getNotificationPosition() const { return notificationPosition; }
    Platform::Rect topLeft() const { return {topLeftCorner[0], topLeftCorner[1], 0, 0}; }
    NotificationController* notificationController() const { return hud1.get(); }

    // Outlets, connected by the nib.
    Platform::NativeWindow* window = nullptr;
    HardwareView* hardware = nullptr;
    PreferenceView* preferencePanel = nullptr;
    SoftwareView* softwarePanel = nullptr;
    Platform::TabView* tabView = nullptr;

    // What the nib made, kept for the process.
    std::unique_ptr<Platform::NativeWindow> windowStore;
    std::unique_ptr<Platform::TabView> tabStore;
    std::unique_ptr<PreferenceView> generalStore;
    std::unique_ptr<SoftwareView> softwareStore;
    std::unique_ptr<HardwareView> hardwareStore;
    std::unique_ptr<Platform::NativeWindow> setupSheetStore;

private:
    static void myDisplayNotification(void* context, int type, std::string title, std::string line1,
                                      std::string line2, View::Event action);
    void ReadScreen();

    bool notificationsActive = false;
    int width = 0, height = 0;
    int notifWidth = NOTIF_WIDTH, notifHeight = NOTIF_HEIGHT;
    int timeToLive = 0;
    int notificationPosition = 1;
    double topLeftCorner[2] = {0, 0};
    std::unique_ptr<NotificationController> hud1;
    bool enableApplicationMenuFlag = false;
    bool keyEquivalentEnabled = false;
    bool pageMax = false;
    bool pageMin = false;
};
