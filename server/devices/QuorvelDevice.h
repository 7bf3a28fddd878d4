#pragma once
// The base of every connected controller: one object per detected unit. It carries a
// control event from the hardware through the model's table and hooks, the server's
// filter and the interfaces, and an LED or display update back to the hardware; it
// keeps the online state, the auto-focus countdown and the System Exclusive send path.
// The models derive from it, hand it their control table and override its hooks.
//
// Thread contract:
// - The device belongs to the thread that made it (the server thread): construction,
//   Open, the tick (ProcessInput, UpdateAndOutput), Close, destruction and everything
//   not listed below run there, without locks.
// - PostOutputEvent: any thread; the output queue has its own lock (2000 ms, then the
//   event is dropped).
// - SendSysex: any thread (setup pages send from the main thread); one message at a
//   time under the device's System Exclusive lock.
// - ToggleLearn, ExitLearn, ViewThisDevice and HandleEventFromAnyThread: any thread;
//   from another thread the event is queued and handled at the start of the device's
//   next ProcessInput.
// - SendUpdate, CancelUpdate, NextUpdateStep: the main thread (firmware-update page);
//   they only store the sink or change the step for the next tick. CancelUpdate waits
//   for a progress report in flight, so that the sink may go as soon as it returns.
// - GetUpdateStep, GetOSUpdateMessage, AutoStartUpdate, ShouldShowUpdateScreen and
//   RequestRestoreDefaults: any thread (the page and the setup pages ask from the main
//   thread); they read the step, the flags and the flag files.
// - IsFocusDevice, SetFocusDevice, UserCanFocus: any thread.
//
// Teardown: the device list calls Close before it deletes a device. Close ends with the
// control maps and the interfaces the model's factories made, while the model is still
// whole; the base destructor only deletes what is left without calling into the model.
#include "midi/LocalQueue.h"
#include "server/devices/DefaultRestore.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/IViewUpdater.h"
#include "server/devices/QJSysex.h"
#include "server/devices/QuorvelEvent.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BrowserInterface;
class DeviceInterface;
class IViewBrowser;
class IViewDefault;
class IViewInterface;
class Mapping;
class MappingInterface;
class MIDIControlTable;
class QuorvelServer;
class RootView;
class ServerClient;
class ViewWindow;
enum eMappingType : int;

namespace MIDI {
struct Event;
}
namespace Process {
class ICriticalSection;
}
namespace View {
struct Event;
}

class QuorvelDevice : public QJDisplayClient, public IViewUpdater {
public:
    static constexpr int SYSEX_LOCK_MS = 2000;
    static constexpr int AUTO_FOCUS_DELAY_MS = 300;
    // The first wait for the online reply, and how often the online message goes again.
    static constexpr int ONLINE_REPLY_WAIT_MS = 1000;
    static constexpr int ONLINE_RESENDS = 4;
    static constexpr int BLANK_CELL_WIDTH = 9;
    static constexpr const char* BLANK_ROW_0 = "This row does not have any active controls assigned to it.";
    static constexpr const char* BLANK_ROW_1 = "To add some controls, switch on Learn mode and move a control.";

    QuorvelDevice(const QuorvelDevice&) = delete;
    QuorvelDevice& operator=(const QuorvelDevice&) = delete;

    // Virtual operations, base behaviour as noted.

    // Sends a message to the Quorvel-port output while online; nothing when the device
    // lock cannot be taken within 2000 ms.
    void SendSysex(const MIDI::Sysex& message) override;
    // True while fewer than two controls are touched.
    bool CanTransmit() const override;
    ~QuorvelDevice() override;
    // Told once when the server begins to shut down.
    virtual void WillShutdown() {}
    // Queues an event for the hardware.
    virtual void PostOutputEvent(QuorvelEvent event);
    // Lays the client's parameters onto the controls.
    virtual void SetMappingToClientDefault(Mapping& mapping) const;
    // The model's device setup page (the caller owns it), or null.
    virtual RootView* CreateSetupView() { return nullptr; }
    virtual bool HasDeviceSetupView() { return false; }
    // The model's interface for a control map; the map owns it.
    virtual MappingInterface* CreateMappingInterface(Mapping& mapping) = 0;
    virtual int GetNumDisplays() const { return 0; }
    virtual int GetNumBrowserDisplays() const { return GetNumDisplays(); }
    virtual bool UseTouchHighlights() const { return true; }
    virtual void SetDisplayText(const std::string& text, int display, int row, int column) {}
    virtual void ClearDisplays() {}
    virtual void ClearDisplay(int display) {}
    virtual int GetNumCells(int display) const { return 0; }
    virtual int CellWidth(int display, int cell) const { return 8; }
    virtual int EncoderLEDValue(float value) const { return 0; }
    virtual int ButtonLEDValue(float value) const { return value > 0.0f ? 127 : 0; }
    // The two centred help lines on both rows of the display.
    virtual void SendBlankDisplayMessage(int display);
    virtual bool UseAutoBrowse() const { return true; }
    // Whether the hardware is in its Ableton Live mode; connected says the same.
    virtual bool IsConnectedToAbleton(bool& connected) const;
    virtual void SetKeyboardChannel(int channel) {}
    virtual void SetKeyboardOctave(int octave) {}
    virtual void SetKeyboardTranspose(int transpose) {}
    virtual void SetKeyboardAftertouch(bool on) {}
    virtual void SetKeyboardCurve(int curve) {}
    // -1: no keyboard.
    virtual int GetKeyboardSize() const { return -1; }
    virtual void RequestKeyboardState() {}
    void SendUpdate(Progress* progress) override;
    void CancelUpdate(Progress* progress) override;
    std::string GetOSUpdateMessage() const override;
    bool AutoStartUpdate() const override;
    int GetUpdateStep() const override;
    void NextUpdateStep() override;
    const QuorvelDevice* GetViewingDevice() const override { return this; }
    virtual void NotifyControlAssigned(int control, bool assigned) {}
    // Told after a control map was created or destroyed.
    virtual void OnMappingTypeChange() {}
    virtual bool IsPartnerDevice(const QuorvelDevice* other) const { return false; }
    // Bit n set: mapping type n is accepted (1 User, 2 FX, 4 Inst., 8 Mixer).
    virtual int CurrentTypeMask() const { return 15; }
    virtual int TypeMask() const { return 15; }
    virtual void OnClientTrackHint(int hint) {}
    // The home screen and the browser; the device owns them.
    virtual DeviceInterface* CreateDefaultInterface() = 0;
    virtual BrowserInterface* CreateBrowserInterface() = 0;
    // Called at the end of every tick.
    virtual void Idle(int elapsedMs) {}
    // True swallows an incoming event.
    virtual bool InputHook(const QuorvelEvent& event) { return false; }
    // True swallows an outgoing event.
    virtual bool OutputHook(const QuorvelEvent& event) { return false; }
    // The message that puts the hardware into (or out of) this system's mode.
    virtual void SendOnlineMessage(bool on) {}
    // Whether the hardware answers the online message with the QJ family's online reply.
    // Such a unit that stays silent is sent the message, and the interface, again: a
    // bridge may drop what goes out on a connection it has only just made.
    virtual bool AnswersOnlineMessage() const { return false; }
    virtual void SendCloseMessages() {}
    virtual void OnGoingOnline() {}
    // Reads the QJ family's online reply; always the null event.
    virtual QuorvelEvent OnSysex(const MIDI::Sysex& message);
    // Milliseconds between the messages of a firmware file.
    virtual int SysexPacketDelay() const { return 100; }
    // The controller numbers of the tempo port; -1 for none.
    virtual int GetTempoLSBNum() const { return -1; }
    virtual int GetTempoMSBNum() const { return -1; }
    virtual bool SendOSStart() { return false; }
    // True for a model whose OS image goes only to the bootloader SendOSStart restarts it
    // into: when that restart is refused, the image is not sent at all.
    virtual bool ImageGoesToBootloader() const { return false; }
    virtual std::string UpdateReadyMessage() const;
    virtual int PreUpdateStep() const { return 0; }
    bool StartUpdateImages() const override { return true; }
    virtual bool NeedsUserRebootAfterUpdate() { return true; }

    // Lifecycle: Open once right after construction; Close before deletion (send false:
    // the hardware is gone and is left untouched).
    void Open();
    void Close(bool send);

    // The tick: ProcessInput on every device, then UpdateAndOutput on every device.
    void ProcessInput();
    void UpdateAndOutput(int elapsedMs);

    // Input road.
    void HandleEvent(const QuorvelEvent& event);
    void DispatchEvent(QuorvelEvent event);
    // A MIDI event of the Quorvel-port or keyboard input: timing clock is dropped, the
    // rest goes through the table to HandleEvent. device is the QuorvelDevice.
    static void InputCallback(const MIDI::Event& event, void* device);
    void UpdateTempoMessages();
    // HandleEvent on the device's own thread; from any other thread the event is queued
    // for the next ProcessInput.
    void HandleEventFromAnyThread(const QuorvelEvent& event);

    // Output road.
    void SendOutputEvent(QuorvelEvent event);
    void WriteOutputEvent(QuorvelEvent event);

    // Online state; a change is handled by the next tick, and a change is never lost to a
    // later call within the same tick.
    void ChangeOnline(bool value);
    bool IsOnline() const { return online; }

    // Interfaces.
    void AddUI(DeviceInterface* ui);
    void RemoveUI(DeviceInterface* ui);
    void SetCurrentUI(DeviceInterface* ui);
    DeviceInterface* GetCurrentUI() const { return currentUI; }
    void RefreshUI();
    void ReactivateCurrentUI();
    void RefreshCurrentUI();
    void RefreshDefaultUI();
    void RefreshStartupView();
    void EnterOfflineUI();
    void ShowDeviceSetup();
    void EnterBrowser(eMappingType type);
    void RefreshBrowser();

    // Touches reported by the rows.
    void OnTouchChange(int control, bool touched);

    // Control maps per client: one per registered client, made and dropped as clients
    // come and go. The by-index calls address the server's client list; without a map
    // they answer -1 (hint) and 0 (type) and set nothing.
    void CreateMapping(ServerClient* client);
    void DestroyMapping(const ServerClient* client);
    Mapping* GetMapping(const ServerClient* client) const;
    bool HasClientsForTypeMask(int mask) const;
    void RememberClient() { rememberedClient = focusedClient; }
    // The client the device controls now; null when none.
    const ServerClient* GetFocusedClient() const { return focusedClient; }
    int GetMappingBrowserHint(int clientIndex) const;
    void SetMappingBrowserHint(int clientIndex, int hint);
    int GetMappingType(int clientIndex) const;
    void SetMappingType(int clientIndex, eMappingType type);

    // Focus: on maps the client on this device, off unmaps it (only when focused).
    void Quorvel(const ServerClient* client, bool on);
    void Quorvel(int clientIndex);
    // Maps the client and shows its map in the view window.
    void QuorvelAndView(const ServerClient* client);
    // Learn was switched on in the client's map.
    void OnLearn(const ServerClient* client);
    void ActivateMapping(Mapping* mapping, bool activate);
    // Controls the focused, the remembered or the first client of an accepted type; tells
    // the user when there is none.
    bool ControlSomethingIfPossible();
    // The client asked for focus: with auto-focus on, it is focused 300 ms after the last
    // request.
    void AutoFocus(const ServerClient* client);

    // Commands of the on-screen view and the notification panel. ViewThisDevice,
    // ToggleLearn and ExitLearn: any thread; OnViewPress: server thread.
    void ViewThisDevice();
    void ToggleLearn();
    void ExitLearn();
    void OnViewPress(IViewBrowser& ui);
    void OnViewPress(IViewInterface& ui);
    void OnViewPress(IViewDefault& ui);

    // The view window as it follows this device; each acts only while the window's page
    // shows this device.
    bool ViewWindowIsShown() const;
    void ViewWindowRefresh();
    void ViewWindowClearView();
    void ViewWindowLearnChanged();
    void ViewWindowProcessEvent(const QuorvelEvent& event);
    void ViewWindowSetView(IViewBrowser* ui);
    void ViewWindowSetView(IViewInterface* ui);
    void ViewWindowSetView(IViewDefault* ui);
    // A map's interface is about to be destroyed (see ViewWindow::InterfaceGoing).
    void ViewWindowInterfaceGoing(const IViewInterface* ui);
    void NotifyKeyboardChange();

    // States shared with the partner device (the other port of a two-port keyboard).
    void UpdateShiftStatus(bool value);
    void MaskLearn(bool value);
    bool GetShift() const { return shift; }
    bool IsLearnMasked() const { return learnMasked; }
    // This device's position in the device list; -1 when it is not listed.
    int GetDeviceId();

    // Firmware update: the transfer, run by the tick while a sink is set. It holds the
    // tick until every file has gone.
    void OSUpdate();
    // The firmware-update page must be shown in place of any other page.
    bool ShouldShowUpdateScreen() const;
    // The flag files that carry an update across the hardware's restart, in the unit's
    // folder of the user support folder; a set flag holds the single byte 0x43.
    static constexpr const char* FLAG_OS = "requested";
    static constexpr const char* FLAG_QUORVEL = "quorvel";
    static constexpr const char* FLAG_TEMPLATES = "templates";
    static constexpr const char* FLAG_UPDATED = "updated";
    // A firmware file went out and the unit now runs current firmware.
    bool WasUpdated() const;
    // The restore's flag is set; false for any other value.
    bool RestoreRequested(DefaultRestore restore) const;
    // Sets the restore's flag, for the next device object of this unit; other values do
    // nothing.
    void RequestRestoreDefaults(DefaultRestore restore);
    // The path of a flag file; makes the unit's folder when it is missing. "" without a
    // support folder.
    std::string GetUpdatedFlagFilename(const std::string& name) const;
    // Why the last firmware transfer that ends the update did not go out.
    enum UpdateFailure { UPDATE_SENT = 0, UPDATE_FILE_UNREADABLE, UPDATE_HARDWARE_GONE };
    UpdateFailure GetUpdateFailure() const { return UpdateFailure(updateFailure.load()); }
    // Writes or deletes a flag file; failures are ignored.
    void MarkRequest(const std::string& name, bool set) const;

    const DeviceInstance& GetInstance() const { return instance; }
    bool IsFocusDevice() const { return isFocusDevice; }
    void SetFocusDevice(bool on) { isFocusDevice = on; }
    bool UserCanFocus() const { return userCanFocus; }

protected:
    // Takes the table; calls Initialise on the Quorvel-port output when there is one.
    QuorvelDevice(std::unique_ptr<MIDIControlTable> table, const DeviceInstance& instance, QuorvelServer& server,
                  ViewWindow& viewWindow);

    QuorvelServer& server;
    DeviceInstance instance;
    ViewWindow& viewWindow;
    std::atomic<bool> isFocusDevice{false};
    std::atomic<bool> userCanFocus{true};
    bool switchingUI = false;
    LocalQueue<QuorvelEvent> outputQueue;
    std::unique_ptr<MIDIControlTable> table;
    DeviceInterface* currentUI = nullptr;
    std::vector<DeviceInterface*> uiStack;
    // Read by SendSysex on any thread.
    std::atomic<bool> online{false};
    bool onlineChanged = false;
    // The wait for the online reply: the milliseconds left (-1 when none is awaited) and
    // the messages sent again since the last reply.
    int onlineReplyWaitMs = -1;
    int onlineResends = 0;
    std::atomic<Progress*> updateProgress{nullptr};
    // Read by the update page on the main thread.
    std::atomic<bool> updateFinished{false};
    std::unique_ptr<DeviceInterface> defaultUI;
    std::unique_ptr<BrowserInterface> browserUI;
    const ServerClient* focusedClient = nullptr;
    const ServerClient* rememberedClient = nullptr;
    std::map<const ServerClient*, std::unique_ptr<Mapping>> mappings;
    int tempo = 120;
    std::atomic<int> updateStep{0};
    std::unique_ptr<Process::ICriticalSection> sysexLock;
    std::vector<int> touchedControls;
    int autoFocusCountdown = 0;
    const ServerClient* autoFocusClient = nullptr;
    bool shift = false;
    bool learnMasked = false;

    // Sends a file of System Exclusive messages (a full path) to the OS output, one
    // message at a time, SysexPacketDelay() apart, reporting progress. False when the
    // file cannot be read, there is no OS output, or the output stops taking messages.
    bool SendSysex(const std::string& fileName);

private:
    // Tells the sink, when there is one, how far the transfer is.
    void ReportProgress(int percent);
    // The path of a flag file, without making any folder: reading a flag changes nothing.
    std::string FlagPath(const std::string& name) const;
    // Sends the file that ends the update; on failure, keeps why for the page.
    bool SendFinalFile(const std::string& fileName);
    // The page's text in place of "Update sent." when it was not.
    std::string UpdateFailedMessage() const;

    // Whether the view window's current page shows this device.
    bool ViewWindowViewsThisDevice() const;
    // The client at that position of the server's list of clients shown in browsers.
    ServerClient* ClientAt(int clientIndex) const;
    // Sets the shared state on this device and on along the partner while it changes.
    void ShareState(bool QuorvelDevice::*state, bool value);
    // Shows or hides this device in the view window, giving it ui; tells the user when
    // no client runs.
    template <class UI>
    void ViewPress(UI& ui, void (ViewWindow::*give)(UI*));
    // Gives the window ui unless it shows another device (for partnerToo: other than the
    // partner) or the firmware-update page must be shown.
    template <class UI>
    void SetView(UI* ui, void (ViewWindow::*give)(UI*), bool partnerToo);
    // Raises a normal notification titled with this unit's name.
    void Notify(const std::string& text, const std::string& detail, const View::Event& action) const;
    // Deletes the control maps, then the browser, then the home screen.
    void ReleaseModelObjects();
    // Counts the wait for the online reply down; when it runs out, the next tick goes
    // online again, up to ONLINE_RESENDS times with doubling waits.
    void AwaitOnlineReply(int elapsedMs);

    // Held while the sink is told or taken away.
    std::mutex progressLock;
    // Why the last SendSysex failed (an UpdateFailure), and why the update did; the page
    // reads the latter on the main thread.
    int lastSendFailure = UPDATE_SENT;
    std::atomic<int> updateFailure{UPDATE_SENT};
    // Events handed over by other threads, for the next ProcessInput.
    LocalQueue<QuorvelEvent> handOffQueue;
    std::thread::id owner;
};
