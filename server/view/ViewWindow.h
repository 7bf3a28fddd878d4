#pragma once
// The server's single on-screen window, its portable half: the page it shows (a
// RootView, owned), the page switches the devices ask for, the change notifications it
// passes to the page, the state of the edit panel (the selected edit control, the
// fields' labels and visibility, the value types offered), keystroke learning, the
// drag-and-drop gesture, and the commands (View::Event) that it hands to the page at
// once on the main thread or queues for the server thread's tick. The platform half
// (ViewWindowOSX) shows the window and draws it; ViewWindow::Create makes it.
//
// Thread contract:
// - The window lock is re-entrant for its holder. Rendering waits for it 500 ms and
//   skips the frame on time-out; mouse and key input wait 10 ms and are dropped; the
//   server tick and page installation wait 1000 ms, notifications and Refresh 2000 ms,
//   and go on without it after a time-out. A lock not obtained is never released.
// - Server thread: page switching, notifications, Refresh, ServerThreadUpdate,
//   ProcessQuorvelEvent. Main thread: Render, OnMouse, OnNavigate, OnEnter, OnDelete,
//   OnHyperlink, ProcessEvent, keystroke learning and the edit-panel getters (each of
//   these reaches the page or the selected control under the lock).
// - EnqueueEvent: any thread; it takes only the queue's own lock (window lock first,
//   then queue lock, never the other way round).
// - Nothing modal runs under the window lock: menus, questions and messages of the page
//   let it go while they are up (RunUnlocked), so that no user action on the screen holds
//   up the server thread's tick.
// - Show, HideOnExit, IsShown, SetPosition, GetSize, GetViewingDevice, GetShownMapping:
//   any thread. Show tells the devices of a change on the server thread: at once when
//   called there, else in the next tick.
// - The pure operations are the platform's; from the server thread they post to the
//   main thread without waiting.
#include "SDK/include/GUID.h"
#include "server/view/ViewEvent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

template <class T>
class LocalQueue;
class EditControl;
class IViewBrowser;
class IViewDefault;
class IViewInterface;
class IViewUpdater;
class QuorvelDevice;
class RootView;
struct KeyEvent;
struct QuorvelEvent;
typedef struct _cairo_surface cairo_surface_t;
namespace Process {
class ICriticalSection;
}
namespace View {
class View;
}

class ViewWindow {
public:
    enum Cursor { CURSOR_NORMAL = 0, CURSOR_DROP = 1, CURSOR_NO_DROP = 2 };

    // One field of the edit panel as the selected edit control sets it up.
    struct EditField {
        std::string label;
        bool shown = false;
    };

    // The platform window, hidden. The caller owns it.
    static ViewWindow* Create();
    virtual ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // The platform's half.
    // The native window: the parent of message boxes and file dialogs.
    virtual void* GetWindow() const = 0;
    // Repaints a rectangle in window units on the main thread; a negative w or h means the
    // whole window.
    virtual void Refresh(double x, double y, double w, double h, void* view) = 0;
    // The last requested position and size.
    virtual void GetSize(int& x, int& y, int& w, int& h) const = 0;
    virtual void SetTitleText(const std::string& text) = 0;
    virtual void SetMouseCursor(Cursor cursor) = 0;
    virtual void UpdateParameter(int index, std::string name) = 0;
    virtual void UpdateParameterList(std::vector<std::string> names) = 0;
    // The edit panel's values, visibility and labels for the selected control (fields
    // 270 to 276); 0, hidden and empty without one.
    virtual float GetCurrentEditValue(int field);
    virtual bool GetCurrentEditShowValue(int field);
    virtual std::string GetCurrentEditLabel(int field);
    // Why the selected control cannot take that text in that value field; empty when it
    // can, or when no control is selected (the page then applies nothing).
    std::string CheckEditField(int field, const std::string& text);
    // " " before each keystroke's text of the selected control; empty without one.
    virtual std::string GetCurrentEditQwertyShortcut();
    virtual void HandleKeystroke(int key, int character, int modifiers, int scanCode) {}
    virtual bool IsControlSelected() { return false; }
    virtual void SetWindow(void* window) {}
    virtual void NotifyPageChange(int page, int pageCount) {}
    virtual void SetTypes(std::vector<std::string> types);
    virtual std::vector<std::string>* GetTypes();
    virtual void EnableEditPanel(bool enable) = 0;
    // tab -1 keeps the current tab.
    virtual void ShowEditPanel(bool show, int tab) = 0;
    virtual void ShowToolbar(bool show) = 0;
    // Stores the selected control (null: none).
    virtual void UpdateEditPanel(EditControl* control);
    virtual void EnableMaxMinEditing(bool enable) = 0;
    virtual void SetPositionInternal(int x, int y) = 0;
    // The size of the drawing area in points.
    virtual void SetSizeInternal(int w, int h) = 0;
    virtual void ShowInternal(bool show) = 0;

    // Visibility. Hiding is refused while the page vetoes it; after HideOnExit nothing.
    void Show(bool show);
    // Shown at the user's request (a client chosen in the status menu or on the hardware
    // page): a shown window that is minimised or under others comes back in front too.
    void ShowInFront();
    void ShowWithLogic(bool show);
    void HideOnExit();
    bool IsShown() const { return shown; }
    // Places the window; -1, -1 means no stored position.
    void SetPosition(int x, int y);

    // Page switching (server thread). The window sizes itself for the device first.
    void SetControlsView(IViewInterface* ui);
    void SetBrowser(IViewBrowser* ui);
    void SetDeviceUpdateUI(IViewUpdater* ui);
    void SetDefaultUI(IViewDefault* ui);
    // The setup page of the device at that position of the device list.
    void SetSetupView(int device);
    // Server thread: each device back at its start-up page (help, asked for by the user,
    // who was shown the window for it); the window stays shown when a page took it.
    void ShowStartupView();
    // Installs page (the window owns it from now on; null: none).
    void SetRootView(RootView* page);
    // The device the current page shows; null without one. Only to compare with.
    const QuorvelDevice* GetViewingDevice() const { return viewingDevice; }
    // Server thread, before the server destroys what a page may show: a device with every
    // interface it owns, or the interface of one client's map. A page built on it lets go
    // of it at once (under the lock) and is dropped at the window's next safe point.
    void DeviceGoing(const QuorvelDevice* device);
    void InterfaceGoing(const IViewInterface* ui);

    // What the main thread's file commands need of the map the page shows, as the server
    // thread last saw it; none while the page shows no map.
    struct ShownMapping {
        std::string clientName;
        std::string fileName;
        Quorvel::GUID clientType;
    };
    std::optional<ShownMapping> GetShownMapping() const;

    // Rebuilds the current page; without one (and at the first call) no page is shown.
    void Refresh();
    void RefreshInternal();

    // Change notifications for the page (server thread).
    void ClientNamesChanged();
    void InstanceNameChanged();
    void LearnChanged();
    void KeyboardChanged();
    void ParamCountChanged();
    void ParamInfoChanged(int index);
    void SelectedControlNameChanged(EditControl* control);
    void SelectedControlValueChanged(EditControl* control);
    void PresetChanged();
    void EditorStateChanged();
    // A control event of the shown device, for the page.
    void ProcessQuorvelEvent(const QuorvelEvent& event);

    // Keystroke learning (main thread).
    void ListenForKeystrokes(bool listen);
    bool IsListening() const { return listening; }
    void SetKeystroke(int key, int character, int modifiers, int scanCode);

    // A device class's view size as the window takes it: a height below 26 becomes 480, a
    // width below 284 becomes 640.
    static void FitViewSize(int& width, int& height);

    // "User", "FX", "Inst.", "Mixer" for the mapping types 0 to 3; "" for others.
    static const char* GetMappingTypeName(int type);

    // Commands.
    void EnqueueEvent(const View::Event& event);
    // Main thread: the page handles it at once; a runtime error becomes a message box.
    void ProcessEvent(const View::Event& event);
    // Server thread, once per tick.
    void ServerThreadUpdate(long elapsedMs);
    // Whether the server thread's ticks have nothing to do here until something wakes
    // the thread: the shown page needs no ticks and no news waits for the devices. Any
    // thread.
    bool IdleOnServerThread() const { return !pageNeedsTicks && !devicesToldPending; }

    // Main thread input and drawing.
    void Render(cairo_surface_t* surface, int width, int height, int x, int y, int w, int h);
    void OnMouse(double x, double y, bool down, bool doubleClick, bool right);
    void OnNavigate(int direction);
    void OnEnter();
    void OnDelete();
    // "Audio MIDI Setup" opens the desktop's MIDI patchbay (or says which to install), an
    // "http://" link the web browser; anything else nothing.
    void OnHyperlink(const std::string& link);

    // What the widgets read and write of the window.
    int GetRenderWidth() const { return renderWidth; }
    // Field 272, 271, 274, 273 or 276; null for another.
    EditField* GetEditField(int field);
    EditControl* GetSelectedControl() const { return selectedControl; }
    void ClearDragPayload();
    // The current page, for callers holding the lock (or the page's own thread).
    RootView* GetPage() const { return page.get(); }

    // Holds the window lock for a scope when it was obtained within ms.
    class Lock {
    public:
        Lock(const ViewWindow& window, int ms);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool Held() const { return held; }

    private:
        const ViewWindow& window;
        bool held;
    };

    // Main thread: runs a modal step (a menu, a question, a message) with the window lock
    // let go, however deeply this thread holds it, and takes it back as deeply after it:
    // the server thread's tick needs the lock meanwhile. The page and its widgets may have
    // changed when it returns (View::RunModal tells a widget whether it still exists).
    void RunUnlocked(const std::function<void()>& modal);

    // For what frees or swaps the page and its widgets, or tells the page of a source that
    // goes: the lock is waited for until it is had (the main thread holds it only to draw
    // or take an input, never across a modal step or a wait for the server thread), since
    // going on without it would free what the main thread may be drawing.
    static constexpr int UNTIL_HELD = -1;
    static constexpr int RENDER_LOCK_MS = 500;
    static constexpr int INPUT_LOCK_MS = 10;
    static constexpr int TICK_LOCK_MS = 1000;
    static constexpr int NOTIFY_LOCK_MS = 2000;
    static constexpr int DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480;

protected:
    ViewWindow();
    // Destroys the page under the lock; the platform's destructor calls it while the
    // whole window still stands.
    void DestroyPage();

private:
    // Sizes the window from the device's class (small sizes replaced by the defaults).
    void SizeFor(const QuorvelDevice* device);
    // Sends a notification to the page under the lock.
    void NotifyPage(int code, void* data);
    // Drops a page whose source has gone and notes what the main thread needs of the
    // shown map. Server thread.
    void CheckPage();
    // The page lets go of its source (see DeviceGoing). Under the lock.
    void LetPageGo();
    // Takes the lock back as deeply as RunUnlocked let go of it.
    void Retake(int levels);
    // Takes the lock, however long the holder keeps it; always true.
    bool EnterUntilHeld() const;
    void NoteShownMapping();
    bool HandleDrag(double x, double y, bool down, View::View* target);
    void RunWindowCommand(const View::Event& event);
    // Event 327: the client's map on the device at that position, in the view.
    static void OpenMappingEditor(int clientId, int position);
    static void OpenMidiSetup();
    bool OnServerThread() const;
    // Runs a refresh of the devices' pages while a page the user asked for waits to take
    // the window: a device falling back to its default page must not hide it meanwhile.
    template <typename Refresh>
    void KeepingShown(Refresh refresh)
    {
        keepShown = true;
        refresh();
        keepShown = false;
    }

    std::atomic<bool> shown{false};
    EditField editFields[5];
    std::vector<std::string> types;
    std::vector<KeyEvent> learnedKeystrokes;
    EditControl* selectedControl = nullptr;
    std::unique_ptr<RootView> page;
    View::Data drag;
    std::unique_ptr<Process::ICriticalSection> lock;
    // The thread holding the lock and how deeply (RunUnlocked lets go of all of it); the
    // depth is read and written only by the holder.
    mutable std::atomic<std::thread::id> lockHolder{};
    mutable int lockDepth = 0;
    std::atomic<int> renderWidth{0};
    bool dragging = false;
    bool resetPending = true;
    bool keepShown = false;  // server thread: a page the user asked for is about to take the window
    std::atomic<bool> listening{false};
    std::atomic<bool> hiddenOnExit{false};
    std::unique_ptr<LocalQueue<View::Event>> events;

    std::atomic<const QuorvelDevice*> viewingDevice{nullptr};
    std::atomic<std::thread::id> serverThread{};
    std::atomic<bool> devicesToldPending{false};
    std::atomic<bool> pageNeedsTicks{false};  // the page's NeedsServerTicks, as installed
    std::unique_ptr<Process::ICriticalSection> shownMappingLock;
    std::optional<ShownMapping> shownMapping;
};
