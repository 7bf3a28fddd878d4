#pragma once
// The application as every subsystem reaches it: QuorvelApp::Get(). Devices ask it for
// the user's settings, the about pages for their texts, the view and the shell for
// windows, help and resources, and the preferences window for the MIDI client's ports.
//
// Thread contract:
// - The settings (GetAboutTitle to NotificationPosition, GetServer, GetFocusDevice,
//   GetDisableLearn): any thread (the server thread's devices and the main thread).
// - OnDeviceChangeMessage, OnPeerChangeMessage: the thread of the notification; only
//   set a flag.
// - ShowUnidentifiedHardwareWarning: any thread (the device scan); the message box is
//   shown by the main thread, and the caller never waits for it.
// - Everything else: the main thread (menus, windows).
#include "midi/MidiDeviceChange.h"
#include "server/registry/QuorvelServer.h"

#include <string>
#include <vector>

// An entry of a MIDI port menu: a port handle, or -3 "Off", -2 "All", -1 "Quorvel MIDI".
struct MidiInfo {
    int port = 0;
    std::string name;

    bool operator==(const MidiInfo&) const = default;
};

class QuorvelApp : public MIDI::IDeviceChangeNotify {
public:
    // The process-wide application (QuorvelAppImpl::Get()).
    static QuorvelApp* Get();

    // The set of MIDI or USB ports may have changed: the server thread rescans soon.
    void OnDeviceChangeMessage() override = 0;
    // A network peer came or went: the server thread rescans at its next tick.
    void OnPeerChangeMessage() override = 0;
    virtual ~QuorvelApp() = default;

    virtual std::string GetAboutTitle() = 0;
    virtual std::string GetAboutClients() = 0;
    virtual std::string GetAboutReWire() = 0;
    virtual bool UseAutoFocus() = 0;
    virtual bool DoPickup() = 0;
    virtual int GetAccel() = 0;
    virtual bool EditMaxMin() = 0;
    virtual bool LaunchAtStartup() = 0;
    virtual bool ShowNotifications() = 0;
    virtual int ShowNotificationsFor() = 0;
    virtual int NotificationPosition() = 0;
    // 0, or the error of opening the link.
    virtual int OpenWebBrowser(const char* url) = 0;
    virtual void OpenDAWSetupFolder() = 0;
    virtual void ShowHelp() = 0;
    virtual void ShowViewWindow(bool show) = 0;
    virtual void ShowPreferences(int page) = 0;
    // Starts the named item of the server's resources; unless noHide, hides the view first.
    virtual void LaunchResource(const char* name, bool noHide) = 0;
    virtual void ShowUnidentifiedHardwareWarning() = 0;
    virtual QuorvelServer& GetServer() = 0;
    virtual void SetForegroundProcess(const QuorvelServer::ProcessInfo& info) = 0;
    virtual int GetFocusDevice() = 0;
    virtual bool GetDisableLearn() = 0;
    virtual void ShowWindow(bool show) = 0;
    virtual void UpdateMidiInPortMenu(std::vector<MidiInfo>& list, int& selected) = 0;
    virtual void UpdateMidiOutPortMenu(std::vector<MidiInfo>& list, int& selected) = 0;
    virtual void OnMIDIOutPortSelect(int value) = 0;
    virtual void OnMIDIInPortSelect(int value) = 0;
    virtual void OnMIDIChannelSelect(int channel) = 0;
    virtual bool IsMidiChannelEnabled(int channel) = 0;
};
