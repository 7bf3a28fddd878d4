// Control maps per client, focus, the on-screen commands, the view window as it follows
// a device, the states shared with a partner device, and the default layout of a
// client's parameters.
#include "server/devices/QuorvelDevice.h"

#include "server/app/QuorvelApp.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/protocol/Messages.h"
#include "server/registry/QuorvelServer.h"
#include "server/view/ViewWindow.h"

#include <algorithm>

namespace {

constexpr int kPanel = 3;
constexpr int kOpenPreferences = 258;
constexpr int kSoftwarePage = 1;
// The UIEvent that tells a plug-in whether a device controls it now.
constexpr int kMappingOnOff = 0;
// Type masks of the devices that control only plug-ins, or only mixers.
constexpr int kPluginTypes = 6;
// The masks count types as bits: 6 is 2 + 4, FX and Inst., and 8 is Mixer alone.
constexpr int kMixerTypes = 8;
// Control hints of a client's parameters: continuous controls, buttons, no control.
constexpr int kContinuousHint = 1, kFaderHint = 7;
// Hints 2 to 6 are buttons and lie between the two continuous hints, so the layout tests 1 and 7
// singly and these as a range.
constexpr int kFirstButtonHint = 2, kLastButtonHint = 6;
constexpr int kTrackHint = 8;

// Tests the map's default type, not the type it is set to at the moment. A null map is refused, so
// callers pass the result of GetMapping unchecked. With mask 6, type 2 passes (6 & 4) and type 3
// does not (6 & 8 is 0).
bool Accepts(const Mapping* mapping, int mask)
{
    return mapping && (mask & (1 << mapping->GetDefaultType()));
}

} // namespace

// Control maps per client -------------------------------------------------------------

void QuorvelDevice::CreateMapping(ServerClient* client)
{
    // A second call for the same client keeps the existing map and does not run the hook again.
    if (!client || mappings.count(client))
        return;
    // The map enters the list only once it is built, so GetMapping still answers null for this
    // client while the constructor runs.
    auto mapping = std::make_unique<Mapping>(*client, *this);
    mappings.emplace(client, std::move(mapping));
    OnMappingTypeChange();
}

void QuorvelDevice::DestroyMapping(const ServerClient* client)
{
    // The raw client pointers are cleared before the map goes, so callbacks from its destruction
    // no longer find this client focused, waiting for focus or remembered.
    if (focusedClient == client)
        focusedClient = nullptr;
    // Only the client is cleared; the countdown keeps its value, so the code that runs it down has
    // to accept a null client.
    if (autoFocusClient == client)
        autoFocusClient = nullptr;
    // A later client made at the same address must not count as remembered.
    if (rememberedClient == client)
        rememberedClient = nullptr;
    const auto found = mappings.find(client);
    if (found != mappings.end()) {
        // Out of the list first: the map's destruction calls back into the device.
        std::unique_ptr<Mapping> mapping = std::move(found->second);
        mappings.erase(found);
        mapping.reset();
    }
    // Runs even when the client had no map, and after the removal, so that the home screens and
    // the hook work from the maps that remain.
    DeviceList::RefreshDefaultUI();
    OnMappingTypeChange();
}

// The pointer serves only as a key and is never followed. Null finds nothing, because
// CreateMapping refuses a null client.
Mapping* QuorvelDevice::GetMapping(const ServerClient* client) const
{
    const auto found = mappings.find(client);
    return found == mappings.end() ? nullptr : found->second.get();
}

bool QuorvelDevice::HasClientsForTypeMask(int mask) const
{
    return std::any_of(mappings.begin(), mappings.end(),
                       [mask](const auto& entry) { return Accepts(entry.second.get(), mask); });
}

// Turns a list position into a client by way of its id, on a list fetched anew for each call.
// Positions shift as clients come and go, so an index should not be kept. Callers must expect
// null.
ServerClient* QuorvelDevice::ClientAt(int clientIndex) const
{
    const std::vector<ClientInfo> clients = server.GetAllClientInfo();
    if (clientIndex < 0 || std::size_t(clientIndex) >= clients.size())
        return nullptr;
    return server.GetClientByID(clients[std::size_t(clientIndex)].id);
}

int QuorvelDevice::GetMappingBrowserHint(int clientIndex) const
{
    const Mapping* mapping = GetMapping(ClientAt(clientIndex));
    return mapping ? mapping->GetBrowserHint() : -1;
}

void QuorvelDevice::SetMappingBrowserHint(int clientIndex, int hint)
{
    if (Mapping* mapping = GetMapping(ClientAt(clientIndex)))
        mapping->SetBrowserHint(hint);
}

int QuorvelDevice::GetMappingType(int clientIndex) const
{
    // The 0 given for a missing map is also the number of the User type, so a caller cannot tell
    // the two apart by this value.
    const Mapping* mapping = GetMapping(ClientAt(clientIndex));
    return mapping ? mapping->GetType() : 0;
}

void QuorvelDevice::SetMappingType(int clientIndex, eMappingType type)
{
    if (Mapping* mapping = GetMapping(ClientAt(clientIndex)))
        mapping->SetType(type);
}

// Focus -------------------------------------------------------------------------------

void QuorvelDevice::Quorvel(const ServerClient* client, bool on)
{
    if (const ServerClient* current = focusedClient) {
        Mapping* mapping = GetMapping(current);
        // Focusing the client whose interface is already showing only lights the group LED again.
        // If something else is showing, such as the browser, the call goes on and activates the
        // map afresh.
        if (mapping && client == current && on && mapping->GetInterface() &&
            mapping->GetInterface() == currentUI) {
            currentUI->ShowGroupLED(true);
            return;
        }
        // Unmapping a client that is not the focused one changes nothing.
        if (client != current && !on)
            return;
    }
    if (client) {
        // A client hidden from browsers cannot take the focus, and the present focus stays as it
        // was.
        if (!client->ShouldShowInBrowser())
            return;
        // The focus is empty while the maps switch, so code called from ActivateMapping does not
        // see the former client as focused. When on is false it stays empty.
        focusedClient = nullptr;
        ActivateMapping(GetMapping(client), on);
        if (on)
            focusedClient = client;
    } else {
        // A null client gets here with on set, or when nothing was focused; the loop below then
        // releases the map of every listed client.
        focusedClient = nullptr;
    }
    // The new map is activated first and the others are released afterwards. Releasing them leaves
    // the new interface in place, because ActivateMapping clears the current one only when it
    // belongs to the map being released.
    for (const ClientInfo& info : server.GetAllClientInfo()) {
        const ServerClient* other = server.GetClientByID(info.id);
        if (other && other != focusedClient)
            ActivateMapping(GetMapping(other), false);
    }
    DeviceList::RefreshDefaultUI();
}

void QuorvelDevice::Quorvel(int clientIndex)
{
    // A negative index does nothing, while one past the end of the list becomes a null client and
    // so clears the focus.
    if (clientIndex >= 0)
        Quorvel(ClientAt(clientIndex), true);
}

void QuorvelDevice::QuorvelAndView(const ServerClient* client)
{
    if (!client)
        return;
    Quorvel(client, true);
    const Mapping* mapping = GetMapping(client);
    // The interface is asked for after the focus change, and a client without a map gives the
    // window null.
    viewWindow.SetControlsView(mapping ? mapping->GetInterface() : nullptr);
    viewWindow.ShowInFront();
    DeviceList::ViewWindowChanged();
}

void QuorvelDevice::OnLearn(const ServerClient* client)
{
    Quorvel(client, true);
    ViewWindowLearnChanged();
}

void QuorvelDevice::ActivateMapping(Mapping* mapping, bool activate)
{
    bool connected = false;
    // The call fills connected before the right-hand side reads it, so either answer stops the
    // switch. In Ableton Live mode neither the interface nor the plug-in is touched.
    if (IsConnectedToAbleton(connected) || connected || !mapping)
        return;
    MappingInterface* ui = mapping->GetInterface();
    ServerClient& client = mapping->GetClient();
    if (activate) {
        SetCurrentUI(ui);
        if (!client.GetInstanceName().empty())
            Notify("Now Controlling: ", mapping->GetShortNameDisplayString(), View::Event{0, 0, "", -1});
        if (instance.GetClass().HasEditableKeyboard())
            mapping->GetKeyboard().OnActivate(*this);
    } else if (ui && ui == currentUI) {
        SetCurrentUI(nullptr);
    }
    // Only a device in the focus list reports to the plug-in, 1 for on and 0 for off, so that
    // other devices do not change what it believes about its control.
    const std::vector<QuorvelDevice*> focusDevices = DeviceList::GetFocusDevices();
    if (std::find(focusDevices.begin(), focusDevices.end(), this) != focusDevices.end())
        client.SendUIEvent(MakeUIEvent(kMappingOnOff, activate ? 1 : 0, 0, -1));
}

// Tries the focused client, then the remembered one, then the lowest id, and takes the first whose
// default type fits the current mask.
bool QuorvelDevice::ControlSomethingIfPossible()
{
    const int mask = CurrentTypeMask();
    // The focused client needs no new mapping; its interface is only brought back when another
    // one, such as the browser, is showing.
    if (Mapping* mapping = GetMapping(focusedClient); Accepts(mapping, mask)) {
        if (mapping->GetInterface() != currentUI) {
            SetCurrentUI(mapping->GetInterface());
            ViewWindowRefresh();
        }
        return true;
    }
    if (Accepts(GetMapping(rememberedClient), mask)) {
        Quorvel(rememberedClient, true);
        return true;
    }
    // The earliest registered client of an accepted type: ids are handed out in the
    // order clients register, so the choice does not change from run to run.
    const ServerClient* first = nullptr;
    // The map is ordered by client address, not by registration, so all entries are compared: ids
    // 7, 3 and 5 give 3.
    for (const auto& [client, mapping] : mappings)
        if (Accepts(mapping.get(), mask) && (!first || client->GetID() < first->GetID()))
            first = client;
    if (first) {
        Quorvel(first, true);
        return true;
    }
    // In Ableton Live mode having no client to control is no cause for a notice, so only the
    // result tells the caller.
    bool connected = false;
    if (IsConnectedToAbleton(connected) || connected)
        return false;
    const View::Event setup{kOpenPreferences, kSoftwarePage, "Open Software Setup", -1};
    // The masks are compared whole: a device accepting all types (15) gets false without a
    // notification.
    if (mask == kPluginTypes)
        Notify("There are no plug-ins available to control.", "Make sure that your plug-ins are enabled.", setup);
    else if (mask == kMixerTypes)
        Notify("There are no mixers available to control.",
               "Use \"Software Setup\" to configure your music software.", setup);
    return false;
}

void QuorvelDevice::AutoFocus(const ServerClient* client)
{
    if (!QuorvelApp::Get()->UseAutoFocus())
        return;
    // Each request restarts the wait and replaces the client. If A asks and B asks 200 ms later, B
    // alone is focused, 300 ms after its own request.
    autoFocusCountdown = AUTO_FOCUS_DELAY_MS;
    autoFocusClient = client;
}

// Commands of the on-screen view and the notification panel ----------------------------

// The learn link of a notification panel calls these on the main thread: the device's
// input road belongs to its own thread, so the event is handed over to it.
void QuorvelDevice::ViewThisDevice()
{
    HandleEventFromAnyThread({QUORVEL_VIEW, 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void QuorvelDevice::ToggleLearn()
{
    HandleEventFromAnyThread({QUORVEL_LEARN, 1.0f, QuorvelEvent::ABSOLUTE, 0});
}

void QuorvelDevice::ExitLearn()
{
    HandleEventFromAnyThread({QUORVEL_LEARN_OFF, 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

// The common rule of the three OnViewPress overloads, which differ only in the page setter they
// pass as give.
template <class UI>
void QuorvelDevice::ViewPress(UI& ui, void (ViewWindow::*give)(UI*))
{
    if (server.GetNumActiveClients() < 1) {
        Notify("No software connected!", "Please run Software Setup...", View::Event{0, 0, "", -1});
        return;
    }
    // A press toggles the window when it already shows this device. Otherwise this device takes
    // the page over from whichever one had it, and the window is shown even if it was hidden.
    if (ViewWindowViewsThisDevice()) {
        viewWindow.Show(!viewWindow.IsShown());
        return;
    }
    (viewWindow.*give)(&ui);
    viewWindow.Show(true);
    DeviceList::ViewWindowChanged();
}

void QuorvelDevice::OnViewPress(IViewBrowser& ui)
{
    ViewPress(ui, &ViewWindow::SetBrowser);
}

void QuorvelDevice::OnViewPress(IViewInterface& ui)
{
    ViewPress(ui, &ViewWindow::SetControlsView);
}

void QuorvelDevice::OnViewPress(IViewDefault& ui)
{
    ViewPress(ui, &ViewWindow::SetDefaultUI);
}

void QuorvelDevice::Notify(const std::string& text, const std::string& detail, const View::Event& action) const
{
    NotificationWrapper::displayNotification(kPanel, instance.GetPhysicalName(), text, detail, action);
}

// The view window -----------------------------------------------------------------------

bool QuorvelDevice::ViewWindowViewsThisDevice() const
{
    return viewWindow.GetViewingDevice() == this;
}

bool QuorvelDevice::ViewWindowIsShown() const
{
    return viewWindow.IsShown() && ViewWindowViewsThisDevice();
}

// Only the page counts here, so a hidden window on this device is refreshed too.
void QuorvelDevice::ViewWindowRefresh()
{
    if (ViewWindowViewsThisDevice())
        viewWindow.Refresh();
}

void QuorvelDevice::ViewWindowLearnChanged()
{
    if (ViewWindowViewsThisDevice())
        viewWindow.LearnChanged();
}

void QuorvelDevice::NotifyKeyboardChange()
{
    if (ViewWindowViewsThisDevice())
        viewWindow.KeyboardChanged();
}

void QuorvelDevice::ViewWindowProcessEvent(const QuorvelEvent& event)
{
    if (ViewWindowViewsThisDevice())
        viewWindow.ProcessQuorvelEvent(event);
}

void QuorvelDevice::ViewWindowClearView()
{
    // While one interface hands over to the next the page stays.
    if (ViewWindowViewsThisDevice() && !switchingUI)
        viewWindow.SetDefaultUI(nullptr);
}

void QuorvelDevice::ViewWindowInterfaceGoing(const IViewInterface* ui)
{
    // Passed on whichever device the window shows, unlike the calls above, because the interface
    // is about to be destroyed.
    viewWindow.InterfaceGoing(ui);
}

// Unlike ViewPress, this neither opens the window nor takes the page from an unrelated device; a
// window showing no device accepts the page.
template <class UI>
void QuorvelDevice::SetView(UI* ui, void (ViewWindow::*give)(UI*), bool partnerToo)
{
    // Tested before the shown device is looked at, so the update page replaces even another
    // device's page.
    if (ShouldShowUpdateScreen()) {
        viewWindow.SetDeviceUpdateUI(this);
        return;
    }
    const QuorvelDevice* shown = viewWindow.GetViewingDevice();
    if (shown && shown != this && !(partnerToo && shown == DeviceList::GetPartnerDevice(this)))
        return;
    (viewWindow.*give)(ui);
}

void QuorvelDevice::ViewWindowSetView(IViewBrowser* ui)
{
    SetView(ui, &ViewWindow::SetBrowser, false);
}

void QuorvelDevice::ViewWindowSetView(IViewInterface* ui)
{
    // Control maps alone may replace the partner's page, so the two ports of one keyboard can hand
    // the window to each other.
    SetView(ui, &ViewWindow::SetControlsView, true);
}

void QuorvelDevice::ViewWindowSetView(IViewDefault* ui)
{
    SetView(ui, &ViewWindow::SetDefaultUI, false);
}

// Shared states -------------------------------------------------------------------------

void QuorvelDevice::ShareState(bool QuorvelDevice::*state, bool value)
{
    // The value is also the stop mark. From A the loop sets A, then its partner B, and comes back
    // to A, which now has the value, so it ends. If this device has the value already, the partner
    // is not visited.
    for (QuorvelDevice* device = this; device && device->*state != value; device = DeviceList::GetPartnerDevice(device))
        device->*state = value;
}

void QuorvelDevice::UpdateShiftStatus(bool value)
{
    ShareState(&QuorvelDevice::shift, value);
}

void QuorvelDevice::MaskLearn(bool value)
{
    ShareState(&QuorvelDevice::learnMasked, value);
}

int QuorvelDevice::GetDeviceId()
{
    return DeviceList::GetDeviceIdForPhysicalDevice(this);
}

// Default layout ------------------------------------------------------------------------

void QuorvelDevice::SetMappingToClientDefault(Mapping& mapping) const
{
    const IDeviceClass& deviceClass = instance.GetClass();
    const int pageSize = deviceClass.GetPageSize();
    // Without a page there are no positions to lay out on, and the map is left as it is.
    if (pageSize < 1)
        return;
    int start = 0;
    const bool hasContinuous = deviceClass.GetFirstRegion(start, true) > 0;
    // Set back so that the button search begins at 0 too, even if the first search moved it.
    start = 0;
    const bool hasButtons = deviceClass.GetFirstRegion(start, false) > 0;
    int contPos = deviceClass.GetFirstPosition(true);
    int buttonPos = deviceClass.GetFirstPosition(false);
    // Three cursors run side by side: the next continuous control, the next button, and the next
    // position for parameters that fit neither. When one cursor's position is used, another
    // standing on it must move on, or two parameters would share a control.
    int seqPos = 0;
    // The next position of an important row; a class without one simply takes the next.
    const auto advance = [&](int position) {
        // With positions 4 and 5 unimportant and 6 important, 3 leads to 6. The page size bounds
        // the search, which would otherwise never end on a class without important rows.
        int next = position + 1;
        for (int tries = 0; tries < pageSize && !deviceClass.RowForControlIndex(next).important; ++tries)
            ++next;
        return next;
    };

    ServerClient& client = mapping.GetClient();
    // The count is read on each pass, so parameters added while the loop runs are reached as well.
    for (int p = 0; p < client.GetNumParameters(); ++p) {
        // A copy: laying a control out may grow the client's parameter table.
        const ParamState param = client.GetParameter(p);
        const int hint = param.hint;
        const Control control(param.info, mapping, p);
        // A parameter whose kind of control the hardware lacks falls through to the last branch
        // and takes the next position in sequence.
        if ((hint == kContinuousHint || hint == kFaderHint) && hasContinuous) {
            mapping.QuorvelControl(control, contPos, p, false, false);
            // Compared before contPos moves, while it still names the position just used. If both
            // stand at 0, the control goes to 0 and seqPos moves on from there.
            if (seqPos == contPos)
                seqPos = advance(seqPos);
            contPos = deviceClass.GetNextPosition(contPos, true, true);
        } else if (hint >= kFirstButtonHint && hint <= kLastButtonHint && hasButtons) {
            mapping.QuorvelControl(control, buttonPos, p, false, true);
            if (seqPos == buttonPos)
                seqPos = advance(seqPos);
            buttonPos = deviceClass.GetNextPosition(buttonPos, false, true);
        } else if (hint != kTrackHint) {
            // Takes unknown hints as well; only hint 8 is left without a control.
            mapping.AddControl(control, seqPos, p, false);
            if (seqPos == contPos)
                contPos = deviceClass.GetNextPosition(contPos, true, true);
            else if (seqPos == buttonPos)
                buttonPos = deviceClass.GetNextPosition(buttonPos, false, true);
            seqPos = advance(seqPos);
        }
    }
}
