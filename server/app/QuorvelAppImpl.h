#pragma once
// The application object: the process-wide singleton behind QuorvelApp. It owns the view
// window, the server thread (and with it the client registry) and the control block of
// the MIDI client program, keeps the preferences, and runs start-up and shut-down.
//
// Thread contract: as QuorvelApp for its operations. Run, OnInit, RunEventLoop and
// OnExit belong to the main thread; OnDeviceChangeHandled, RebuildBrowserMenu and
// AddBrowserMenuSection run on the server thread and build the menu through the shell's
// bridge, which changes it on the main thread without the server thread waiting. The
// menu's callback and the mapping commands run on the main thread; they only read the
// device and client lists through their locked getters and queue view commands, which
// the server thread carries out. The preference members are atomic: the main thread
// writes them (LoadPrefs, the preferences window), both threads read them.
#include "server/app/QuorvelApp.h"
#include "server/midiclient/MidiClientLaunches.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ViewWindow;
class ServerThread;
class QuorvelDevice;
class MidiClientControl;
struct MidiClientMem;
namespace Process {
template <class T>
class SharedMemoryHost;
}
namespace Platform {
class HandOver;
class RunningSystemRecord;
}

class QuorvelAppImpl final : public QuorvelApp {
public:
    // The singleton, constructed on first use (the view window, the server thread object
    // with the registry, the MIDI client block) and destroyed at process exit.
    static QuorvelAppImpl* Get();
    // Start-up, event loop and shut-down; errors of start-up and of the loop end in a
    // message box. A server of this user that runs already takes the start over.
    static void Run(int argc, char** argv);
    // A second start: hands the arguments to the server of this user that runs already,
    // waiting up to waitMs for one that is still starting to listen. False when none
    // listens, and this start is the server.
    static bool HandOverToRunningServer(int argc, char** argv, int waitMs);

    void OnInit(int argc, char** argv);
    void RunEventLoop();
    // Saves, tells the MIDI client, stops the server thread. Runs once; later calls return.
    void OnExit();

    ~QuorvelAppImpl() override;

    // QuorvelApp
    void OnDeviceChangeMessage() override;
    void OnPeerChangeMessage() override;
    std::string GetAboutTitle() override;
    std::string GetAboutClients() override;
    std::string GetAboutReWire() override;
    bool UseAutoFocus() override;
    bool DoPickup() override;
    int GetAccel() override;
    bool EditMaxMin() override;
    bool LaunchAtStartup() override;
    bool ShowNotifications() override;
    int ShowNotificationsFor() override;
    int NotificationPosition() override;
    int OpenWebBrowser(const char* url) override;
    void OpenDAWSetupFolder() override;
    void ShowHelp() override;
    void ShowViewWindow(bool show) override;
    void ShowPreferences(int page) override;
    void LaunchResource(const char* name, bool noHide) override;
    void ShowUnidentifiedHardwareWarning() override;
    QuorvelServer& GetServer() override;
    void SetForegroundProcess(const QuorvelServer::ProcessInfo& info) override;
    int GetFocusDevice() override;
    bool GetDisableLearn() override;
    void ShowWindow(bool show) override;
    void UpdateMidiInPortMenu(std::vector<MidiInfo>& list, int& selected) override;
    void UpdateMidiOutPortMenu(std::vector<MidiInfo>& list, int& selected) override;
    void OnMIDIOutPortSelect(int value) override;
    void OnMIDIInPortSelect(int value) override;
    // Channels outside 0..15 are ignored.
    void OnMIDIChannelSelect(int channel) override;
    bool IsMidiChannelEnabled(int channel) override;

    // Preferences: every setting from the file, and every setting to it. A file that
    // cannot be written is reported on standard error and the server goes on with the
    // settings it holds.
    void LoadPrefs();
    void SavePrefs();
    static bool LogicFriendlyAUWrapper();
    // Stores the setting and re-wraps every wrapped Audio Unit; nothing when unchanged.
    void SetLogicFriendlyAUWrapper(bool on);
    // Opens the path with its default application.
    void LaunchFolder(const std::string& path);
    void UpdateDevicesMenu();
    std::vector<ClientInfo> GetAllActiveClients();

    // The MIDI client block.
    bool IsMidiClientRunning() const;
    void SetMidiChannel(int channel, bool on);
    void SetUseHUI(bool on);
    void SetIgnoreHUIHeartbeat(bool on);
    bool UseHUI() const;
    bool IgnoreHUIHeartbeat() const;
    void SetMIDIPortsToQuorvelMIDI();
    void OnHUIChanged() {}

    // Server thread, after every device scan.
    void OnDeviceChangeHandled();

    // The status-item menu (server thread): built on first use; afterwards only its "Edit
    // Mapping" submenu is rebuilt, listing the clients by group, each with the devices
    // that can map it.
    void RebuildBrowserMenu();
    // Lists the clients that some device suits under a title; how many it listed.
    int AddBrowserMenuSection(const std::string& title, const std::vector<ClientInfo>& clients,
                              const std::vector<QuorvelDevice*>& devices, bool separatorFirst);
    // The status item's callback (main thread): (tag, -2, 0) for a top-level item,
    // ('shVw', client id, 0) for a client, ('shVw', client id, position | 0x40000000) for
    // one of its devices. Returns 0.
    static long MyEventHandler(long tag, long second, long third);

    static bool ClientIsMixer(const ClientInfo& client);
    static bool ClientIsPlugin(const ClientInfo& client);
    // False for a missing or offline device; otherwise whether its type mask accepts the
    // client's group.
    static bool DeviceSupportsClientType(const QuorvelDevice* device, const ClientInfo& client);

    // Mapping commands (main thread): each posts a command that the server thread carries
    // out on the view window's page in its next tick.
    // Opens the client's map in the view on a device: a device id, or a position among
    // the physical devices.
    void EditMappingForDevice(int clientId, int device, bool isDeviceId);
    // A device id, or a position among the physical devices, becomes the focus device
    // (0 when there is no such device).
    void OnFocusDeviceSelect(int device, bool isDeviceId);
    void ShowDeviceSetup(int device);
    void OnAddPage();
    void OnRemovePage();
    void OnClearAll();
    void OnSetAsDefault();
    void OnRevertToClient();
    void OnPageDown();
    void OnPageUp();
    void SetCurrentEditValue(int type, int value);
    // The file commands ask for a file (and, loading a map made for another client,
    // whether to go on); nothing while the view shows no map.
    void OnSaveMapping();
    void OnSaveMappingAs();
    void OnLoadMapping();

    // A start that came while this server runs (main thread): its arguments as a first
    // start takes them, with the preferences window at the page they ask for.
    void OnSecondStart(const std::vector<std::string>& args);

    // Settings that the preferences window sets before it calls SavePrefs.
    void SetPickup(bool on) { m_Pickup = on; }
    void SetAccel(int accel) { m_Accel = accel; }
    void SetAutoFocus(bool on) { m_AutoFocus = on; }
    void SetEditMaxMin(bool on) { m_EditMaxMin = on; }
    void SetFocusDevice(int device) { m_FocusDevice = device; }
    void SetShowNotifications(bool on) { m_ShowNotifications = on; }
    void SetShowNotificationsFor(int seconds) { m_NotificationDuration = seconds; }
    void SetNotificationPosition(int corner) { m_NotificationPosition = corner; }
    void SetDisableLearn(bool on) { m_DisableLearn = on; }

    ViewWindow& GetViewWindow() { return *m_ViewWindow; }
    ServerThread& GetServerThread() { return *m_ServerThread; }

private:
    QuorvelAppImpl();
    // Every setting to the file; throws GeneralError when it cannot be written.
    void WritePrefs();
    // Runs write; when it throws GeneralError, the user is told with its reason, unless
    // the last save failed too.
    void SaveOrTell(const std::function<void()>& write);
    // Sets the stop request and waits for the server thread's end; nothing when it never ran.
    void StopServerThread();
    // Queues a view command {type, param, text, extra} for the server thread.
    void PostViewEvent(int type, int param = 0, const std::string& text = "", int extra = -1);

    std::unique_ptr<ViewWindow> m_ViewWindow;
    std::unique_ptr<ServerThread> m_ServerThread;
    std::unique_ptr<Process::SharedMemoryHost<MidiClientMem>> m_MidiClientBlock;
    std::unique_ptr<MidiClientControl> m_MidiClient;
    // Server thread: when the MIDI client program was started.
    MidiClientLaunches m_MidiClientLaunches;
    // Tells wrappers in hosts started without variables where this running system lies.
    std::unique_ptr<Platform::RunningSystemRecord> m_RunningRecord;
    // Takes over the starts that come while this server runs.
    std::unique_ptr<Platform::HandOver> m_HandOver;
    std::atomic<bool> m_Pickup{false};
    std::atomic<int> m_Accel{1};
    std::atomic<bool> m_AutoFocus{false};
    std::atomic<int> m_FocusDevice{0};
    std::atomic<bool> m_EditMaxMin{false};
    std::atomic<bool> m_LaunchAtStartup{false};
    std::atomic<bool> m_ShowNotifications{false};
    std::atomic<int> m_NotificationDuration{2};
    std::atomic<int> m_NotificationPosition{1};
    std::atomic<bool> m_DisableLearn{false};
    std::atomic<bool> m_ServerThreadStarted{false};
    std::atomic<bool> m_Exited{false};
    // The last save of the preferences failed, and the user has been told.
    std::atomic<bool> m_PrefsFailureShown{false};
};

// Whether the lower-cased text contains the lower-cased part.
bool ContainsNoCase(const std::string& text, const std::string& part);
