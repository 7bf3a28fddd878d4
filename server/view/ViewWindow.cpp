#include "server/view/ViewWindow.h"

#include "server/view/EditFieldRange.h"

#include "common/MessageBox.h"
#include "midi/LocalQueue.h"
#include "midi/ProcessLocks.h"
#include "platform/core/WakeSignal.h"
#include "platform/system/Launcher.h"
#include "platform/system/MidiPatchbay.h"
#include "server/app/QuorvelApp.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/IViewBrowser.h"
#include "server/interfaces/IViewDefault.h"
#include "server/interfaces/IViewInterface.h"
#include "server/maps/Control.h"
#include "server/maps/KeyEvent.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsView.h"
#include "server/view/EditFieldRange.h"
#include "server/view/HelpView.h"
#include "server/view/OSUpdateView.h"
#include "server/view/OfflineEditorView.h"
#include "server/view/VekControlsView.h"
#include "server/view/controls/EditControl.h"
#include "shell/ShellBridge.h"

#include <cairo.h>

#include <cstdint>
#include <stdexcept>

namespace {

constexpr int kProcessEventLockMs = 1000;

// The index of an edit field in the window's table (min, max, low, high, step); -1.
int EditFieldSlot(int field)
{
    switch (field) {
    case View::EDIT_MIN: return 0;
    case View::EDIT_MAX: return 1;
    case View::EDIT_LOW: return 2;
    case View::EDIT_HIGH: return 3;
    case View::EDIT_STEP: return 4;
    default: return -1;
    }
}

} // namespace

ViewWindow::Lock::Lock(const ViewWindow& window, int ms)
    : window(window), held(ms == UNTIL_HELD ? window.EnterUntilHeld() : window.lock->Enter(ms))
{
    if (held && window.lockDepth++ == 0)
        window.lockHolder = std::this_thread::get_id();
}

ViewWindow::Lock::~Lock()
{
    if (!held)
        return;
    if (--window.lockDepth == 0)
        window.lockHolder = std::thread::id();
    window.lock->Exit();
}

void ViewWindow::RunUnlocked(const std::function<void()>& modal)
{
    int levels = 0;
    if (lockHolder.load() == std::this_thread::get_id()) {
        levels = lockDepth;
        lockDepth = 0;
        lockHolder = std::thread::id();
        for (int i = 0; i < levels; ++i)
            lock->Exit();
    }
    try {
        modal();
    } catch (...) {
        Retake(levels);
        throw;
    }
    Retake(levels);
}

bool ViewWindow::EnterUntilHeld() const
{
    while (!lock->Enter(TICK_LOCK_MS)) {
    }
    return true;
}

void ViewWindow::Retake(int levels)
{
    if (levels == 0)
        return;
    // The scopes that took the lock leave it as often as they entered: it must be had
    // back, and the server thread holds it only for a tick's step.
    EnterUntilHeld();
    for (int i = 1; i < levels; ++i)
        lock->Enter(0);
    lockDepth = levels;
    lockHolder = std::this_thread::get_id();
}

ViewWindow::ViewWindow()
    : lock(Process::CreateICriticalSection()), events(std::make_unique<LocalQueue<View::Event>>()),
      shownMappingLock(Process::CreateICriticalSection())
{
}

ViewWindow::~ViewWindow()
{
    DestroyPage();
    events.reset();
}

void ViewWindow::DestroyPage()
{
    Lock hold(*this, UNTIL_HELD);
    selectedControl = nullptr;
    page.reset();
    pageNeedsTicks = false;
    viewingDevice = nullptr;
}

// Visibility --------------------------------------------------------------------------------

void ViewWindow::Show(bool show)
{
    if (hiddenOnExit)
        return;
    if (!show) {
        Lock hold(*this, UNTIL_HELD);
        if (page && page->VetoHide())
            return;
    }
    ShowWithLogic(show);
}

void ViewWindow::ShowInFront()
{
    const bool wasShown = shown.load();
    Show(true);
    if (wasShown && !hiddenOnExit)
        ShowInternal(true);
}

void ViewWindow::ShowWithLogic(bool show)
{
    if (shown.exchange(show) == show)
        return;
    ShowInternal(show);
    // The devices belong to the server thread: another thread leaves the news to its
    // next tick.
    if (OnServerThread())
        DeviceList::ViewWindowChanged();
    else
        devicesToldPending = true;
}

void ViewWindow::HideOnExit()
{
    Show(false);
    hiddenOnExit = true;
}

void ViewWindow::SetPosition(int x, int y)
{
    SetPositionInternal(x, y);
}

bool ViewWindow::OnServerThread() const
{
    return serverThread.load() == std::this_thread::get_id();
}

// Pages -------------------------------------------------------------------------------------

void ViewWindow::SizeFor(const QuorvelDevice* device)
{
    int w = DEFAULT_WIDTH, h = DEFAULT_HEIGHT;
    if (device)
        device->GetInstance().GetClass().ControlsViewSize(w, h);
    FitViewSize(w, h);
    SetSizeInternal(w, h);
}

void ViewWindow::FitViewSize(int& w, int& h)
{
    if (h < 26)
        h = DEFAULT_HEIGHT;
    if (w < 284)
        w = DEFAULT_WIDTH;
}

void ViewWindow::SetControlsView(IViewInterface* ui)
{
    if (!ui) {
        SetRootView(nullptr);
        return;
    }
    SizeFor(ui->GetViewingDevice());
    if (ui->HasGUIEditor())
        SetRootView(new VekControlsView(this, ui));
    else
        SetRootView(new ControlsView(this, ui));
}

void ViewWindow::SetBrowser(IViewBrowser* ui)
{
    SizeFor(ui ? ui->GetViewingDevice() : nullptr);
    SetRootView(new BrowserView(this, ui));
}

void ViewWindow::SetDeviceUpdateUI(IViewUpdater* ui)
{
    SizeFor(ui ? ui->GetViewingDevice() : nullptr);
    SetRootView(new OSUpdateView(this, ui));
    Show(true);
}

void ViewWindow::SetDefaultUI(IViewDefault* ui)
{
    if (ui)
        SizeFor(ui->GetViewingDevice());
    if (ui && ui->HasOfflineEditor()) {
        SetRootView(new OfflineEditorView(this, ui));
        return;
    }
    SetRootView(nullptr);
    if (!keepShown)
        Show(false);
}

void ViewWindow::SetSetupView(int device)
{
    DeviceList::ViewWindowChanged();
    // The device's page on the hardware becomes its default one: the setup page takes the
    // window next.
    KeepingShown(DeviceList::ShowDeviceSetup);
    const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
    RootView* setup = device >= 0 && device < int(devices.size()) ? devices[std::size_t(device)]->CreateSetupView()
                                                                  : nullptr;
    if (!setup) {
        if (!GetPage())
            Show(false);  // as the default page left it
        return;
    }
    SetRootView(setup);
    // Asked for from the preferences window: the page comes to the front over it, also
    // when the view was hidden. The devices heard of the change above; told again they
    // would take the window back for their default pages.
    shown = true;
    ShowInternal(true);
}

void ViewWindow::ShowStartupView()
{
    // A device's client page takes the window next. With none, the window says how to
    // get one there rather than flashing up empty and going again.
    KeepingShown(DeviceList::RefreshStartupView);
    if (!GetPage()) {
        SizeFor(nullptr);
        SetRootView(HelpView::CreateGettingStarted(this, !DeviceList::GetAllPhysicalDevices().empty()));
    }
    if (!shown.exchange(true))
        ShowInternal(true);
}

void ViewWindow::SetRootView(RootView* newPage)
{
    std::unique_ptr<RootView> incoming(newPage);
    {
        Lock hold(*this, UNTIL_HELD);
        // Events queued for the old page do not reach the new one.
        events->Flush();
        selectedControl = nullptr;
        page.swap(incoming);
        viewingDevice = page ? page->GetViewingDevice() : nullptr;
        pageNeedsTicks = page && page->NeedsServerTicks();
        NoteShownMapping();
        // The old page goes while the lock is held: the main thread may be drawing it.
        incoming.reset();
    }
    // A server thread sleeping through its idle ticks must tick for such a page.
    if (pageNeedsTicks && !OnServerThread())
        Platform::WakeSignal::Work().Raise();
    Refresh(-1, -1, -1, -1, nullptr);
    const QuorvelDevice* device = viewingDevice;
    SetTitleText(device ? device->GetInstance().GetPhysicalName() : "Quorvel");
}

void ViewWindow::DeviceGoing(const QuorvelDevice* device)
{
    Lock hold(*this, UNTIL_HELD);
    // The device noted when the page came in: asked now, a page would ask a device that
    // may be half destroyed.
    if (device && page && page->IsLive() && viewingDevice == device)
        LetPageGo();
}

void ViewWindow::InterfaceGoing(const IViewInterface* ui)
{
    Lock hold(*this, UNTIL_HELD);
    if (ui && page && page->IsLive() && page->GetViewInterface() == ui)
        LetPageGo();
}

void ViewWindow::LetPageGo()
{
    page->SourceGoing();
    // The devices no longer count the window as theirs; the page itself may be the caller
    // of what is going, so it stays until the next safe point.
    viewingDevice = nullptr;
    NoteShownMapping();
}

void ViewWindow::CheckPage()
{
    if (page && !page->IsLive()) {
        selectedControl = nullptr;
        page.reset();
        pageNeedsTicks = false;
        viewingDevice = nullptr;
    }
    NoteShownMapping();
}

void ViewWindow::NoteShownMapping()
{
    const IViewInterface* ui = page ? page->GetViewInterface() : nullptr;
    const ServerClient* client = ui ? ui->GetClient() : nullptr;
    std::optional<ShownMapping> noted;
    if (client)
        noted = ShownMapping{client->GetClientName(), ui->GetFilename(), client->GetUniqueID()};
    Process::CriticalSectionHolder hold(*shownMappingLock, NOTIFY_LOCK_MS);
    if (hold.Held())
        shownMapping = std::move(noted);
}

std::optional<ViewWindow::ShownMapping> ViewWindow::GetShownMapping() const
{
    Process::CriticalSectionHolder hold(*shownMappingLock, NOTIFY_LOCK_MS);
    return hold.Held() ? shownMapping : std::nullopt;
}

// Refresh and notifications -------------------------------------------------------------

void ViewWindow::Refresh()
{
    Lock hold(*this, UNTIL_HELD);
    RefreshInternal();
}

void ViewWindow::RefreshInternal()
{
    CheckPage();
    if (!page || resetPending) {
        resetPending = false;
        SetDefaultUI(nullptr);
    } else {
        page->MarkDirty();
        page->Notify(View::NOTIFY_REFRESH, nullptr);
    }
    Refresh(-1, -1, -1, -1, this);
}

void ViewWindow::NotifyPage(int code, void* data)
{
    Lock hold(*this, UNTIL_HELD);
    if (OnServerThread())
        CheckPage();
    if (page)
        page->Notify(code, data);
}

void ViewWindow::ClientNamesChanged()
{
    NotifyPage(View::NOTIFY_CLIENT_NAMES, nullptr);
}

void ViewWindow::InstanceNameChanged()
{
    NotifyPage(View::NOTIFY_INSTANCE_NAME, nullptr);
}

void ViewWindow::LearnChanged()
{
    NotifyPage(View::NOTIFY_LEARN, nullptr);
}

void ViewWindow::KeyboardChanged()
{
    NotifyPage(View::NOTIFY_KEYBOARD, nullptr);
}

void ViewWindow::ParamCountChanged()
{
    NotifyPage(View::NOTIFY_PARAM_COUNT, nullptr);
}

void ViewWindow::ParamInfoChanged(int index)
{
    NotifyPage(View::NOTIFY_PARAM_INFO, reinterpret_cast<void*>(std::intptr_t(index)));
}

void ViewWindow::SelectedControlNameChanged(EditControl* control)
{
    NotifyPage(View::NOTIFY_CONTROL_NAME, control);
}

void ViewWindow::SelectedControlValueChanged(EditControl* control)
{
    NotifyPage(View::NOTIFY_CONTROL_VALUE, control);
}

void ViewWindow::PresetChanged()
{
    NotifyPage(View::NOTIFY_PRESET, nullptr);
}

void ViewWindow::EditorStateChanged()
{
    NotifyPage(View::NOTIFY_EDITOR_STATE, nullptr);
}

void ViewWindow::ProcessQuorvelEvent(const QuorvelEvent& event)
{
    CheckPage();
    if (page)
        page->ProcessQuorvelEvent(event);
}

// Keystroke learning ------------------------------------------------------------------------

void ViewWindow::ListenForKeystrokes(bool listen)
{
    listening = listen;
    NotifyPage(View::NOTIFY_LISTENING, reinterpret_cast<void*>(std::intptr_t(listen)));
    learnedKeystrokes.clear();
}

void ViewWindow::SetKeystroke(int key, int character, int modifiers, int scanCode)
{
    learnedKeystrokes.push_back({key, character, modifiers, scanCode});
    NotifyPage(View::NOTIFY_KEYSTROKE, &learnedKeystrokes);
}

// Edit panel --------------------------------------------------------------------------------

ViewWindow::EditField* ViewWindow::GetEditField(int field)
{
    const int slot = EditFieldSlot(field);
    return slot < 0 ? nullptr : &editFields[slot];
}

void ViewWindow::UpdateEditPanel(EditControl* control)
{
    selectedControl = control;
}

void ViewWindow::SetTypes(std::vector<std::string> names)
{
    types = std::move(names);
}

std::vector<std::string>* ViewWindow::GetTypes()
{
    return &types;
}

std::string ViewWindow::CheckEditField(int field, const std::string& text)
{
    Lock hold(*this, RENDER_LOCK_MS);
    if (!hold.Held() || !selectedControl)
        return "";
    return ReadEditField(field, text, selectedControl->GetState()).problem;
}

float ViewWindow::GetCurrentEditValue(int field)
{
    Lock hold(*this, RENDER_LOCK_MS);
    if (!hold.Held() || !selectedControl)
        return 0;
    const EditControl::State s = selectedControl->GetState();
    switch (field) {
    case View::EDIT_TYPE: return float(selectedControl->GetType());
    case View::EDIT_MAX: return s.max;
    case View::EDIT_MIN: return s.min;
    case View::EDIT_HIGH: return s.high;
    case View::EDIT_LOW: return s.low;
    case View::EDIT_POINTS: return float(Control::StepToDivs(s.step, s.low, s.high));
    case View::EDIT_STEP: return s.step;
    default: return 0;
    }
}

bool ViewWindow::GetCurrentEditShowValue(int field)
{
    Lock hold(*this, RENDER_LOCK_MS);
    const EditField* f = GetEditField(field);
    return hold.Held() && selectedControl && f && f->shown;
}

std::string ViewWindow::GetCurrentEditLabel(int field)
{
    Lock hold(*this, RENDER_LOCK_MS);
    const EditField* f = GetEditField(field);
    return hold.Held() && selectedControl && f ? f->label : std::string();
}

std::string ViewWindow::GetCurrentEditQwertyShortcut()
{
    Lock hold(*this, RENDER_LOCK_MS);
    if (!hold.Held() || !selectedControl)
        return {};
    std::string text;
    for (const std::string& key : selectedControl->GetState().keystrokeTexts)
        text += " " + key;
    return text;
}

void ViewWindow::ClearDragPayload()
{
    drag = {};
}

// Commands ----------------------------------------------------------------------------------

void ViewWindow::EnqueueEvent(const View::Event& event)
{
    // The server thread carries it out now, not at its next tick. What it queues itself
    // (a page's reaction to a device's input) waits for its next tick, which comes anyway:
    // a raise would only tick it once more at once.
    if (events->Push(event) && !OnServerThread())
        Platform::WakeSignal::Work().Raise();
}

void ViewWindow::ProcessEvent(const View::Event& event)
{
    std::optional<std::string> error;
    {
        Lock hold(*this, kProcessEventLockMs);
        if (!hold.Held() || !page)
            return;
        try {
            page->HandleUIThreadEvent(event);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }
    // Shown once the page is let go (also by the input that led here): the message box
    // waits for the user.
    if (error)
        RunUnlocked([&] { ShowRequestFailedMessage(GetWindow(), *error); });
}

void ViewWindow::ServerThreadUpdate(long elapsedMs)
{
    serverThread = std::this_thread::get_id();
    if (devicesToldPending.exchange(false))
        DeviceList::ViewWindowChanged();
    // A main thread that holds the lock this long (a slow draw on a loaded machine) leaves
    // the page's part of this tick to the next one: the page is not touched without it.
    Lock hold(*this, TICK_LOCK_MS);
    if (!hold.Held())
        return;
    CheckPage();
    if (page)
        page->ServerThreadUpdate(elapsedMs);
    while (events->Poll()) {
        const View::Event event = events->Pop();
        RunWindowCommand(event);
        CheckPage();
        if (page)
            page->HandleServerThreadEvent(event);
        CheckPage();
    }
}

void ViewWindow::RunWindowCommand(const View::Event& event)
{
    if (event.type == View::OPEN_MAPPING_EDITOR) {
        OpenMappingEditor(event.param, event.extra);
    } else if (event.type == View::SHOW_PARTNER) {
        if (const QuorvelDevice* device = viewingDevice)
            if (QuorvelDevice* partner = DeviceList::GetPartnerDevice(device))
                partner->ViewThisDevice();
    } else if (event.type >= View::FIRST_DEVICE_SETUP && event.type <= View::LAST_DEVICE_SETUP) {
        SetSetupView(event.type - View::FIRST_DEVICE_SETUP);
        Show(true);
    } else if (event.type == View::OPEN_PREFERENCES) {
        ShowPrefs(event.param);
    }
}

void ViewWindow::OpenMappingEditor(int clientId, int position)
{
    const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
    if (position < 0 || position >= int(devices.size()) || clientId < 0)
        return;
    QuorvelDevice* device = devices[std::size_t(position)];
    if (!device->IsOnline())
        return;
    ServerClient* client = QuorvelApp::Get()->GetServer().GetClientByID(clientId);
    if (!client)
        return;
    bool connected = false;
    if (device->IsConnectedToAbleton(connected)) {
        NotificationWrapper::displayNotification(
            4, "Ableton Live Mode",
            device->GetInstance().GetPhysicalName() + " is in Ableton Live mode. To control " +
                client->GetClientName() + " using Quorvel, press the 'Plugin' button on the Kestrum.",
            "To return to Ableton Live mode, press it again.", View::Event{0, 0, "", -1});
        return;
    }
    device->QuorvelAndView(client);
}

// Drawing and input -------------------------------------------------------------------------

void ViewWindow::Render(cairo_surface_t* surface, int width, int, int x, int y, int w, int h)
{
    Lock hold(*this, RENDER_LOCK_MS);
    if (!hold.Held() || width <= 0)
        return;
    renderWidth = width;
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_scale(cr, width, width);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (page)
        page->Render(cr, double(x) / width, double(y) / width, double(w) / width, double(h) / width);
    cairo_destroy(cr);
}

bool ViewWindow::HandleDrag(double, double, bool down, View::View* target)
{
    const bool was = dragging;
    dragging = down;
    if (down && !was) {
        if (target)
            drag = target->CreateData();
        return false;
    }
    if (down) {
        if (drag.kind == 0)
            return true;
        SetMouseCursor(target && target->CanReceiveData(drag) ? CURSOR_DROP : CURSOR_NO_DROP);
        return true;
    }
    if (was) {
        SetMouseCursor(CURSOR_NORMAL);
        if (target && target->CanReceiveData(drag))
            target->ReceiveData(drag);
        drag = {};
    }
    return false;
}

void ViewWindow::OnMouse(double x, double y, bool down, bool doubleClick, bool right)
{
    Lock hold(*this, INPUT_LOCK_MS);
    if (!hold.Held())
        return;
    View::View* target = page ? page->FindDragTarget(x, y) : nullptr;
    const bool dragFlag = right ? false : HandleDrag(x, y, down, target);
    if (page)
        page->HandleMouse(x, y, down, dragFlag, doubleClick, right);
}

void ViewWindow::OnNavigate(int direction)
{
    Lock hold(*this, INPUT_LOCK_MS);
    if (!hold.Held() || !page)
        return;
    if (direction == View::NAV_NEXT)
        page->NavNextChild(true);
    else if (direction == View::NAV_PREVIOUS)
        page->NavNextChild(false);
    else if (direction >= View::NAV_LEFT && direction <= View::NAV_DOWN)
        page->NavClosestChild(View::eNavDirection(direction));
}

void ViewWindow::OnEnter()
{
    Lock hold(*this, INPUT_LOCK_MS);
    if (hold.Held() && page)
        page->Enter();
}

void ViewWindow::OnDelete()
{
    Lock hold(*this, INPUT_LOCK_MS);
    if (hold.Held() && page)
        page->Clear();
}

void ViewWindow::OnHyperlink(const std::string& link)
{
    if (link == "Audio MIDI Setup")
        OpenMidiSetup();
    else if (link.rfind("http://", 0) == 0)
        QuorvelApp::Get()->OpenWebBrowser(link.c_str());
}

void ViewWindow::OpenMidiSetup()
{
    // The desktop's MIDI devices are seen in a patchbay; without one the user learns
    // which to install rather than getting nothing from the link.
    if (Platform::OpenMidiPatchbay().empty())
        NotificationWrapper::displayNotification(3, "Quorvel", "No MIDI patchbay is installed",
                                                 "Install qpwgraph, Helvum or QjackCtl to see the MIDI devices.",
                                                 {0, 0, "", -1});
}

const char* ViewWindow::GetMappingTypeName(int type)
{
    static const char* const names[] = {"User", "FX", "Inst.", "Mixer"};
    return type >= 0 && type < 4 ? names[type] : "";
}
