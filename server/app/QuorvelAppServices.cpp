// The application's services: settings, about texts, windows, launching, MIDI client
// ports and the preferences.
#include "server/app/QuorvelAppImpl.h"

#include "common/Folders.h"
#include "common/MessageBox.h"
#include "common/Preferences.h"
#include "midi/DisplayText.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "platform/system/Launcher.h"
#include "platform/ui/EventLoop.h"
#include "server/core/ServerThread.h"
#include "server/devices/DeviceList.h"
#include "server/midiclient/MidiClientControl.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/view/ViewWindow.h"
#include "shell/IPluginManager.h"
#include "shell/ShellBridge.h"

#include <cstdio>

namespace {

constexpr std::size_t kMaxMenuPorts = 29;
constexpr char kTitle[] = "Quorvel";

void Write(const char* key, int value)
{
    Preferences::Write(key, value);
}

void WriteFlag(const char* key, bool value)
{
    Preferences::Write(key, value ? 1 : 0);
}

std::string ChannelKey(int channel)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s%d", MIDI_CHANNEL_KEY, channel);
    return key;
}

// The fixed entries, then those of the first 29 ports of the last scan that the menus
// do not hide.
void FillPortMenu(std::vector<MidiInfo>& list, std::vector<MidiInfo> fixed, const std::vector<MidiPortEntry>& ports)
{
    list = std::move(fixed);
    for (std::size_t i = 0; i < ports.size() && i < kMaxMenuPorts; ++i)
        if (!ports[i].hidden)
            list.push_back(ports[i].info);
}

} // namespace

bool ContainsNoCase(const std::string& text, const std::string& part)
{
    return Lower(text).find(Lower(part)) != std::string::npos;
}

void QuorvelAppImpl::OnDeviceChangeMessage()
{
    m_ServerThread->SetDeviceChanged();
}

void QuorvelAppImpl::OnPeerChangeMessage()
{
    m_ServerThread->SetPeersChanged();
}

std::string QuorvelAppImpl::GetAboutTitle()
{
    return "Quorvel 4.10";
}

std::string QuorvelAppImpl::GetAboutClients()
{
    const int n = GetServer().GetNumActiveClients();
    if (n == 1)
        return "One client connected";
    return FriendlyNumber(n, true) + " clients connected";
}

std::string QuorvelAppImpl::GetAboutReWire()
{
    return GetServer().FindReWireTransport() ? "ReWire transport connected" : "No ReWire transport found";
}

bool QuorvelAppImpl::UseAutoFocus()
{
    return m_AutoFocus;
}

bool QuorvelAppImpl::DoPickup()
{
    return m_Pickup;
}

int QuorvelAppImpl::GetAccel()
{
    return m_Accel;
}

bool QuorvelAppImpl::EditMaxMin()
{
    return m_EditMaxMin;
}

bool QuorvelAppImpl::LaunchAtStartup()
{
    return m_LaunchAtStartup;
}

bool QuorvelAppImpl::ShowNotifications()
{
    return m_ShowNotifications;
}

int QuorvelAppImpl::ShowNotificationsFor()
{
    return m_NotificationDuration;
}

int QuorvelAppImpl::NotificationPosition()
{
    return m_NotificationPosition;
}

int QuorvelAppImpl::OpenWebBrowser(const char* url)
{
    if (!url || !*url)
        return -1;
    return Platform::OpenURL(url) ? 0 : -1;
}

void QuorvelAppImpl::OpenDAWSetupFolder()
{
    m_ViewWindow->Show(false);
    LaunchFolder(AppendPath(GetResourcesDirectory(), "DAW Setup Guide"));
}

void QuorvelAppImpl::ShowHelp()
{
    m_ViewWindow->Show(true);
    m_ServerThread->RequestStartupView();
}

void QuorvelAppImpl::ShowViewWindow(bool show)
{
    if (!show) {
        m_ViewWindow->Show(false);
        return;
    }
    if (!DeviceList::GetAllPhysicalDevices().empty()) {
        m_ViewWindow->Show(true);
        return;
    }
    NotificationWrapper::displayNotification(3, "Quorvel", "Please Connect Hardware...", "", {0, 0, "", -1});
}

void QuorvelAppImpl::ShowPreferences(int page)
{
    ShowPrefs(page);
}

void QuorvelAppImpl::LaunchResource(const char* name, bool noHide)
{
    if (!noHide)
        m_ViewWindow->Show(false);
    // AppendPath makes the name one path-safe component of the resources folder.
    Process::LaunchExecutable(AppendPath(GetResourcesDirectory(), name ? name : ""));
}

void QuorvelAppImpl::ShowUnidentifiedHardwareWarning()
{
    // The device scan on the server thread asks for it; the message box waits for the
    // user, so it belongs to the main thread and the scan goes on at once.
    auto show = [window = m_ViewWindow->GetWindow()] {
        ShowMessageBox(window,
                       "If you have a Trovex QJ, please press \"global\" and use the top left ^ button to find the "
                       "setting \"IDPorts\".  Set it to Ub (or U2), then press \"write\".\n\nThen, please "
                       "disconnect and reconnect your hardware.",
                       "Please help Quorvel identify your hardware.", 0);
    };
    if (Platform::IsMainThread())
        show();
    else
        Platform::PostToMainThread(show);
}

QuorvelServer& QuorvelAppImpl::GetServer()
{
    return m_ServerThread->GetServer();
}

void QuorvelAppImpl::SetForegroundProcess(const QuorvelServer::ProcessInfo& info)
{
    GetServer().SetForegroundProcess(info);
}

int QuorvelAppImpl::GetFocusDevice()
{
    return m_FocusDevice;
}

bool QuorvelAppImpl::GetDisableLearn()
{
    return m_DisableLearn;
}

void QuorvelAppImpl::ShowWindow(bool show)
{
    if (show)
        return;
    if (m_ViewWindow->IsShown())
        m_ViewWindow->Show(false);
    else
        HidePrefs();
}

void QuorvelAppImpl::UpdateMidiInPortMenu(std::vector<MidiInfo>& list, int& selected)
{
    selected = m_MidiClient->Input();
    FillPortMenu(list, {{-3, "Off"}, {-2, "All"}, {-1, "Quorvel MIDI"}}, m_ServerThread->GetMidiInputs());
}

void QuorvelAppImpl::UpdateMidiOutPortMenu(std::vector<MidiInfo>& list, int& selected)
{
    selected = m_MidiClient->Output();
    FillPortMenu(list, {{-3, "Off"}, {-1, "Quorvel MIDI"}}, m_ServerThread->GetMidiOutputs());
}

void QuorvelAppImpl::OnMIDIOutPortSelect(int value)
{
    m_MidiClient->SetOutput(value);
    SavePrefs();
}

void QuorvelAppImpl::OnMIDIInPortSelect(int value)
{
    m_MidiClient->SetInput(value);
    SavePrefs();
}

void QuorvelAppImpl::OnMIDIChannelSelect(int channel)
{
    if (m_MidiClient->ToggleChannel(channel))
        SavePrefs();
}

bool QuorvelAppImpl::IsMidiChannelEnabled(int channel)
{
    return m_MidiClient->IsChannelEnabled(channel);
}

void QuorvelAppImpl::SetMidiChannel(int channel, bool on)
{
    if (m_MidiClient->SetChannel(channel, on))
        SavePrefs();
}

void QuorvelAppImpl::SetUseHUI(bool on)
{
    m_MidiClient->SetUseHUI(on);
    SavePrefs();
    OnHUIChanged();
}

bool QuorvelAppImpl::UseHUI() const
{
    return m_MidiClient->UseHUI();
}

bool QuorvelAppImpl::IgnoreHUIHeartbeat() const
{
    return m_MidiClient->IgnoreHUIHeartbeat();
}

void QuorvelAppImpl::SetIgnoreHUIHeartbeat(bool on)
{
    m_MidiClient->SetIgnoreHUIHeartbeat(on);
    SavePrefs();
}

void QuorvelAppImpl::SetMIDIPortsToQuorvelMIDI()
{
    OnMIDIInPortSelect(-1);
    OnMIDIOutPortSelect(-1);
}

bool QuorvelAppImpl::IsMidiClientRunning() const
{
    return m_MidiClient->IsMidiClientRunning();
}

void QuorvelAppImpl::LoadPrefs()
{
    // What the file holds stays for the user to see; the settings start from their
    // defaults, and the next save makes a new file.
    if (const std::string aside = Preferences::KeepUnreadableFileAside(); !aside.empty())
        ShowMessageBox(m_ViewWindow->GetWindow(),
                       "Quorvel could not read its preferences file, and has kept it as \"" + aside +
                           "\".\n\nYour settings start from their defaults.",
                       kTitle, 0);
    m_Pickup = Preferences::Read(PICKUP_KEY, 1) == 1;
    m_Accel = Preferences::Read(ACCEL_KEY, 1);
    m_AutoFocus = Preferences::Read(AUTOFOCUS_KEY, 1) == 1;
    m_EditMaxMin = Preferences::Read(EDIT_MAXMIN_KEY, 0) == 1;
    m_MidiClient->SetOutput(Preferences::Read(MIDI_OUT_DEVICE_KEY, -1));
    m_MidiClient->SetInput(Preferences::Read(MIDI_IN_DEVICE_KEY, -1));
    for (int channel = 0; channel < 16; ++channel)
        m_MidiClient->SetChannel(channel, Preferences::Read(ChannelKey(channel), 0) == 1);
    m_MidiClient->SetUseHUI(Preferences::Read(HUI_KEY, 0) == 1);
    m_MidiClient->SetIgnoreHUIHeartbeat(Preferences::Read(HUI_HEARTBEAT_KEY, 0) == 1);
    const int x = Preferences::Read(WINDOW_X_KEY, -1);
    const int y = Preferences::Read(WINDOW_Y_KEY, -1);
    m_FocusDevice = Preferences::Read(FOCUSDEVICE_KEY, 0);
    m_ShowNotifications = Preferences::Read(SHOWNOTIFICATIONS_KEY, 1) != 0;
    m_NotificationDuration = Preferences::Read(SHOWNOTIFICATIONS_FOR_KEY, 5);
    m_NotificationPosition = Preferences::Read(NOTIFICATION_POSITION_KEY, 1);
    m_DisableLearn = Preferences::Read(DISABLE_LEARN_KEY, 0) != 0;
    m_ViewWindow->SetPosition(x, y);
    m_LaunchAtStartup = Preferences::GetLaunchAtStartup(STARTUP_LAUNCH_KEY);
}

void QuorvelAppImpl::SavePrefs()
{
    SaveOrTell([this] { WritePrefs(); });
}

void QuorvelAppImpl::SaveOrTell(const std::function<void()>& write)
{
    try {
        write();
        m_PrefsFailureShown = false;  // a later failure is a new fault, told again
    } catch (const GeneralError& e) {
        // A read-only or full folder must not end the server: the settings stay in force.
        // The user hears of it once; every later save fails the same way until one works.
        // Posted: the save runs inside a window's handler, which must not wait for the box.
        std::fprintf(stderr, "QuorvelServer: preferences not saved: %s\n", e.what());
        if (!m_PrefsFailureShown.exchange(true))
            PostMessageBox("Quorvel could not save its preferences.\n\nThe error was: " + std::string(e.what()) +
                               "\n\nYour settings hold until Quorvel quits; they are saved again with your "
                               "next change.",
                           kTitle);
    }
}

void QuorvelAppImpl::WritePrefs()
{
    WriteFlag(PICKUP_KEY, m_Pickup);
    Write(ACCEL_KEY, m_Accel);
    WriteFlag(AUTOFOCUS_KEY, m_AutoFocus);
    WriteFlag(EDIT_MAXMIN_KEY, EditMaxMin());
    Write(MIDI_OUT_DEVICE_KEY, m_MidiClient->Output());
    Write(MIDI_IN_DEVICE_KEY, m_MidiClient->Input());
    for (int channel = 0; channel < 16; ++channel)
        WriteFlag(ChannelKey(channel).c_str(), m_MidiClient->IsChannelEnabled(channel));
    WriteFlag(HUI_KEY, m_MidiClient->UseHUI());
    WriteFlag(HUI_HEARTBEAT_KEY, m_MidiClient->IgnoreHUIHeartbeat());
    int x = -1, y = -1, w = 0, h = 0;
    m_ViewWindow->GetSize(x, y, w, h);
    Write(WINDOW_X_KEY, x);
    Write(WINDOW_Y_KEY, y);
    Write(FOCUSDEVICE_KEY, m_FocusDevice);
    WriteFlag(SHOWNOTIFICATIONS_KEY, m_ShowNotifications);
    Write(SHOWNOTIFICATIONS_FOR_KEY, m_NotificationDuration);
    Write(NOTIFICATION_POSITION_KEY, m_NotificationPosition);
    WriteFlag(DISABLE_LEARN_KEY, m_DisableLearn);
    // A new user's default is written at the first save, so that it still holds when
    // the file exists at the next start.
    WriteFlag(LOGIC_FRIENDLY_AU_WRAPPER, LogicFriendlyAUWrapper());
    Preferences::SetLaunchAtStartup(m_LaunchAtStartup, STARTUP_LAUNCH_KEY, GetServerExecutable());
}

bool QuorvelAppImpl::LogicFriendlyAUWrapper()
{
    // A new user's default holds for the whole run: IsNewUser is decided once.
    return Preferences::Read(LOGIC_FRIENDLY_AU_WRAPPER, Preferences::IsNewUser() ? 1 : 0) != 0;
}

void QuorvelAppImpl::SetLogicFriendlyAUWrapper(bool on)
{
    if (on == LogicFriendlyAUWrapper())
        return;
    SaveOrTell([this, on] {
        WriteFlag(LOGIC_FRIENDLY_AU_WRAPPER, on);
        WritePrefs();
    });
    // The wrappers follow the stored setting: one that could not be kept changes nothing.
    if (LogicFriendlyAUWrapper() != on)
        return;
    std::unique_ptr<IPluginManager> manager(CreateAudioUnitPluginManager());
    manager->FindPlugins(false);
    for (int i = 0; i < manager->GetPlugCount(); ++i) {
        if (manager->IsQuorvelled(i)) {
            manager->DisablePlugin(i);
            manager->EnablePlugin(i);
        }
    }
    manager->Update();
}

void QuorvelAppImpl::LaunchFolder(const std::string& path)
{
    // The desktop's opener finds the default application; a failure is ignored.
    Platform::OpenURL(path);
}

void QuorvelAppImpl::UpdateDevicesMenu()
{
    OnUpdateDevices();
}

std::vector<ClientInfo> QuorvelAppImpl::GetAllActiveClients()
{
    return GetServer().GetAllClientInfo();
}

void QuorvelAppImpl::OnDeviceChangeHandled()
{
    // Started at the first scan, and again at a later one when it is gone: hosts would
    // otherwise lose its ports for the rest of the run.
    const std::int64_t now = Platform::HostTimeMs();
    if (m_MidiClientLaunches.ShouldLaunch(IsMidiClientRunning(), m_MidiClient->LoadPending(), now)) {
        LaunchResource("MidiQuorvelClient", true);
        m_MidiClientLaunches.Launched(now);
        m_MidiClient->RaiseLoad();
    }
    m_MidiClient->RaiseRescan();
    DeviceList::SetFocusDevice(m_FocusDevice);
    if (DeviceList::GetUserFocusedDevices().empty())
        m_FocusDevice = DeviceList::SetFirstUserAutoFocusableDevice();
    UpdateDevicesMenu();
    OnHUIChanged();
    RebuildBrowserMenu();
}
