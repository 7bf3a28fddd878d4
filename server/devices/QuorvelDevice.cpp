// The device base: lifecycle, the input and output roads, the tick, the online state and
// the interfaces on the device.
#include "server/devices/QuorvelDevice.h"

#include "midi/DisplayText.h"
#include "midi/MIDIEvent.h"
#include "midi/ProcessLocks.h"
#include "server/app/QuorvelApp.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/MIDIControlTable.h"
#include "server/interfaces/BrowserInterface.h"
#include "server/interfaces/DeviceInterface.h"
#include "server/maps/Mapping.h"
#include "server/registry/QuorvelServer.h"
#include "server/view/ViewWindow.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::uint32_t kTimingClock = 0xF8;

} // namespace

QuorvelDevice::QuorvelDevice(std::unique_ptr<MIDIControlTable> table, const DeviceInstance& instance,
                             QuorvelServer& server, ViewWindow& viewWindow)
    : server(server),
      instance(instance),
      viewWindow(viewWindow),
      table(std::move(table)),
      sysexLock(Process::CreateICriticalSection()),
      owner(std::this_thread::get_id())
{
    if (MIDI::Output* output = this->instance.GetQuorvelOutput())
        output->Initialise();
}

QuorvelDevice::~QuorvelDevice()
{
    // Without Close the model is already gone: let the interfaces go without calling
    // into it (nothing is current, so leaving the device deactivates nothing).
    currentUI = nullptr;
    uiStack.clear();
    ReleaseModelObjects();
    sysexLock.reset();
    table.reset();
}

void QuorvelDevice::ReleaseModelObjects()
{
    // Before anything the view's page may show goes: the page lets go of it first.
    viewWindow.DeviceGoing(this);
    focusedClient = rememberedClient = autoFocusClient = nullptr;
    mappings.clear();
    browserUI.reset();
    defaultUI.reset();
}

// Lifecycle --------------------------------------------------------------------------

void QuorvelDevice::Open()
{
    updateStep = PreUpdateStep();
    defaultUI.reset(CreateDefaultInterface());
    browserUI.reset(CreateBrowserInterface());
    for (const ClientInfo& info : server.GetAllClientInfo())
        if (ServerClient* client = server.GetClientByID(info.id))
            CreateMapping(client);
    if (currentUI) {
        currentUI->DeActivate(false);
        currentUI = nullptr;
    }
    ChangeOnline(true);
    RefreshCurrentUI();
    PostOutputEvent({QUORVEL_DIAL, 127.0f, QuorvelEvent::ABSOLUTE, 0});
}

void QuorvelDevice::Close(bool send)
{
    PostOutputEvent({QUORVEL_CLOSING, 0.0f, QuorvelEvent::ABSOLUTE, 0});
    if (currentUI) {
        currentUI->DeActivate(send);
        currentUI = nullptr;
    }
    uiStack.clear();
    while (outputQueue.Poll()) {
        const QuorvelEvent event = outputQueue.Pop();
        if (send)
            SendOutputEvent(event);
    }
    if (send) {
        SendCloseMessages();
        // SendSysex sends only while online.
        ChangeOnline(true);
        SendOnlineMessage(false);
        if (MIDI::Output* output = instance.GetQuorvelOutput())
            output->Flush();
    }
    ReleaseModelObjects();
}

// Input road --------------------------------------------------------------------------

void QuorvelDevice::ProcessInput()
{
    while (handOffQueue.Poll())
        HandleEvent(handOffQueue.Pop());
    UpdateTempoMessages();
    MIDI::Input* input = instance.GetQuorvelInput();
    if (!input)
        return;
    while (input->Poll())
        InputCallback(input->Pop(), this);
    while (input->PollSysex())
        HandleEvent(OnSysex(input->PopSysex()));
    if (MIDI::Input* keyboard = instance.GetKeyboardInput())
        while (keyboard->Poll())
            InputCallback(keyboard->Pop(), this);
}

void QuorvelDevice::UpdateTempoMessages()
{
    MIDI::Input* input = instance.GetTempoInput();
    if (!input)
        return;
    while (input->Poll()) {
        const MIDI::Event event = input->Pop();
        if (event.status == kTimingClock || (event.status & 0xF0) != 0xB0)
            continue;
        const int value = event.data2 & 0x7F;
        if (event.data1 == GetTempoMSBNum()) {
            tempo = (tempo & ~(0x7F << 7)) | (value << 7);
            DispatchEvent({QUORVEL_TEMPO, float(tempo), QuorvelEvent::ABSOLUTE, 0});
        }
        if (event.data1 == GetTempoLSBNum()) {
            tempo = (tempo & ~0x7F) | value;
            DispatchEvent({QUORVEL_TEMPO, float(tempo), QuorvelEvent::ABSOLUTE, 0});
        }
    }
}

void QuorvelDevice::InputCallback(const MIDI::Event& event, void* device)
{
    if (event.status == kTimingClock)
        return;
    auto* self = static_cast<QuorvelDevice*>(device);
    self->HandleEvent(self->table->Translate(event));
}

void QuorvelDevice::HandleEvent(const QuorvelEvent& event)
{
    if (!InputHook(event))
        DispatchEvent(event);
}

void QuorvelDevice::HandleEventFromAnyThread(const QuorvelEvent& event)
{
    if (std::this_thread::get_id() == owner)
        HandleEvent(event);
    else
        handOffQueue.Push(event);
}

void QuorvelDevice::DispatchEvent(QuorvelEvent event)
{
    bool pass = server.ProcessDeviceEvent(*this, event);
    // By index, re-reading the stack: a handler may add or remove interfaces.
    for (std::size_t i = 0; i < uiStack.size(); ++i) {
        DeviceInterface* ui = uiStack[i];
        if (ui != currentUI && !ui->ProcessQuorvelEvent(event, false))
            pass = false;
    }
    if (pass && currentUI)
        currentUI->ProcessQuorvelEvent(event, online);
}

// Output road -------------------------------------------------------------------------

void QuorvelDevice::PostOutputEvent(QuorvelEvent event)
{
    outputQueue.Push(event);
}

void QuorvelDevice::SendOutputEvent(QuorvelEvent event)
{
    if (!OutputHook(event))
        WriteOutputEvent(event);
}

void QuorvelDevice::WriteOutputEvent(QuorvelEvent event)
{
    MIDI::Output* output = instance.GetQuorvelOutput();
    if (!output)
        return;
    MIDI::Event message = table->Translate(event);
    // A table refuses an event it has no message for with a negative number.
    if (message.data1 < 0)
        return;
    // A data byte of 128 or more would put a status byte into the controller's stream.
    message.data1 = std::clamp(message.data1, 0, 127);
    message.data2 = std::clamp(message.data2, 0, 127);
    output->Write(message);
}

void QuorvelDevice::SendSysex(const MIDI::Sysex& message)
{
    if (!online)
        return;
    Process::CriticalSectionHolder hold(*sysexLock, SYSEX_LOCK_MS);
    if (!hold.Held())
        return;
    if (MIDI::Output* output = instance.GetQuorvelOutput())
        output->Write(message);
}

// The tick ----------------------------------------------------------------------------

void QuorvelDevice::UpdateAndOutput(int elapsedMs)
{
    if (updateProgress) {
        OSUpdate();
        updateProgress = nullptr;
    }

    AwaitOnlineReply(elapsedMs);
    if (onlineChanged) {
        onlineChanged = false;
        onlineReplyWaitMs = -1;
        if (online) {
            SendOnlineMessage(true);
            if (AnswersOnlineMessage())
                onlineReplyWaitMs = ONLINE_REPLY_WAIT_MS << onlineResends;
            OnGoingOnline();
            if (currentUI) {
                ClearDisplays();
                currentUI->Activate();
                currentUI->ShowGroupLED(true);
            }
            Mapping* mapping = GetMapping(focusedClient);
            if (mapping && instance.GetClass().HasEditableKeyboard())
                mapping->GetKeyboard().OnActivate(*this);
        } else {
            if (currentUI) {
                currentUI->DeActivate(true);
                currentUI->ShowGroupLED(false);
            }
            if (ViewWindowViewsThisDevice())
                viewWindow.Show(false);
        }
        ViewWindowRefresh();
    }

    if (autoFocusClient && QuorvelApp::Get()->UseAutoFocus()) {
        // Kept at 0 once due, so that a request that waits for its map never overflows.
        autoFocusCountdown = std::max(autoFocusCountdown - elapsedMs, 0);
        if (autoFocusCountdown < 1) {
            const Mapping* mapping = GetMapping(autoFocusClient);
            // A request that comes while the unit is offline (a rescan, a restart) waits
            // for it to come back instead of being used up unseen.
            if (mapping && online && (CurrentTypeMask() & (1 << mapping->GetDefaultType()))) {
                bool connected = false;
                IsConnectedToAbleton(connected);
                if (!connected)
                    Quorvel(autoFocusClient, true);
                autoFocusClient = nullptr;
            }
        }
    }

    while (outputQueue.Poll())
        SendOutputEvent(outputQueue.Pop());
    if (MIDI::Output* output = instance.GetQuorvelOutput())
        output->Flush();

    if (currentUI)
        currentUI->Update(elapsedMs);
    Idle(elapsedMs);
}

// Online state ------------------------------------------------------------------------

void QuorvelDevice::ChangeOnline(bool value)
{
    // A mark the tick has not consumed yet stays: the tick then handles the last state.
    if (value != online)
        onlineChanged = true;
    online = value;
}

void QuorvelDevice::AwaitOnlineReply(int elapsedMs)
{
    if (onlineReplyWaitMs < 0 || !online)
        return;
    onlineReplyWaitMs -= std::max(elapsedMs, 0);
    if (onlineReplyWaitMs > 0)
        return;
    onlineReplyWaitMs = -1;
    if (onlineResends >= ONLINE_RESENDS)
        return;
    ++onlineResends;
    std::fprintf(stderr, "QuorvelServer: %s did not answer the online message; it goes online again\n",
                 instance.GetPhysicalName().c_str());
    onlineChanged = true;
}

QuorvelEvent QuorvelDevice::OnSysex(const MIDI::Sysex& message)
{
    const QJOnlineMessage reply(message);
    if (reply.valid) {
        onlineReplyWaitMs = -1;
        onlineResends = 0;
        ChangeOnline(reply.online);
        if (online)
            OnGoingOnline();
    }
    return QuorvelEvent::Null();
}

bool QuorvelDevice::CanTransmit() const
{
    return touchedControls.size() < 2;
}

void QuorvelDevice::OnTouchChange(int control, bool touched)
{
    const auto found = std::find(touchedControls.begin(), touchedControls.end(), control);
    if (touched && found == touchedControls.end())
        touchedControls.push_back(control);
    else if (!touched && found != touchedControls.end())
        touchedControls.erase(found);
}

bool QuorvelDevice::IsConnectedToAbleton(bool& connected) const
{
    connected = false;
    return false;
}

void QuorvelDevice::SendBlankDisplayMessage(int display)
{
    const int width = GetNumCells(display) * BLANK_CELL_WIDTH;
    SetDisplayText(CentreOnDisplay(BLANK_ROW_0, width), display, 0, -1);
    SetDisplayText(CentreOnDisplay(BLANK_ROW_1, width), display, 1, -1);
}

// Interfaces --------------------------------------------------------------------------

void QuorvelDevice::AddUI(DeviceInterface* ui)
{
    if (std::find(uiStack.begin(), uiStack.end(), ui) == uiStack.end())
        uiStack.push_back(ui);
}

void QuorvelDevice::RemoveUI(DeviceInterface* ui)
{
    if (ui == currentUI)
        SetCurrentUI(nullptr);
    uiStack.erase(std::remove(uiStack.begin(), uiStack.end(), ui), uiStack.end());
}

void QuorvelDevice::SetCurrentUI(DeviceInterface* ui)
{
    touchedControls.clear();
    switchingUI = ui != nullptr;
    if (currentUI) {
        currentUI->DeActivate(true);
        currentUI->ShowGroupLED(false);
    }
    switchingUI = false;
    currentUI = ui;
    ClearDisplays();
    if (ui) {
        ui->Activate();
        ui->ShowGroupLED(true);
    }
}

void QuorvelDevice::RefreshUI()
{
    if (currentUI)
        currentUI->Refresh();
}

void QuorvelDevice::ReactivateCurrentUI()
{
    if (!currentUI)
        return;
    currentUI->Activate();
    ViewWindowRefresh();
}

void QuorvelDevice::RefreshCurrentUI()
{
    if (currentUI) {
        currentUI->Activate();
        return;
    }
    SetCurrentUI(defaultUI.get());
    ControlSomethingIfPossible();
}

void QuorvelDevice::RefreshDefaultUI()
{
    if (!focusedClient && currentUI != browserUI.get()) {
        SetCurrentUI(defaultUI.get());
        ControlSomethingIfPossible();
    }
    ViewWindowRefresh();
}

void QuorvelDevice::RefreshStartupView()
{
    SetCurrentUI(defaultUI.get());
    ControlSomethingIfPossible();
    ViewWindowRefresh();
}

void QuorvelDevice::EnterOfflineUI()
{
    SetCurrentUI(defaultUI.get());
}

void QuorvelDevice::ShowDeviceSetup()
{
    SetCurrentUI(defaultUI.get());
}

void QuorvelDevice::EnterBrowser(eMappingType type)
{
    if (browserUI && server.GetNumActiveClients() > 0 && browserUI->SetType(type))
        SetCurrentUI(browserUI.get());
}

void QuorvelDevice::RefreshBrowser()
{
    if (browserUI && currentUI == browserUI.get() && !switchingUI)
        browserUI->Rebuild();
    ViewWindowRefresh();
}
