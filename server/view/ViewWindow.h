#pragma once
// The server's single view window: where devices show their pages, and the queue of
// user commands (View::Event) that the server thread carries out. This build is
// headless: nothing is drawn, and of the pages only a map's controls page is kept (see
// RootView), so that the edit commands reach the map that a device shows; the window
// keeps its state (shown, placed, sized) and drains its commands.
//
// Thread contract:
// - Show, HideOnExit, SetPosition, GetSize, IsShown, Refresh: any thread (the main
//   thread's menus and the server thread's devices); the state is kept under a lock.
// - EnqueueEvent: any thread; never waits more than the queue's 2000 ms.
// - ServerThreadUpdate and the page operations (SetControlsView and the other Set...
//   calls): the server thread, which alone follows the page's pointers; the page
//   changes under the page lock.
// - GetViewingDevice and GetShownMapping: any thread; they read under the page lock
//   what the server thread noted there.
#include "SDK/include/GUID.h"
#include "server/view/ViewEvent.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

template <class T>
class LocalQueue;
class IViewBrowser;
class IViewDefault;
class IViewInterface;
class IViewUpdater;
class QuorvelDevice;
class RootView;
struct QuorvelEvent;

class ViewWindow {
public:
    // The platform window, hidden. The caller owns it.
    static ViewWindow* Create();
    virtual ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // Shows or hides the window; after HideOnExit nothing.
    void Show(bool show);
    // Hides the window and makes every later Show do nothing.
    void HideOnExit();
    bool IsShown() const;

    // Places the window; -1, -1 means no stored position.
    void SetPosition(int x, int y);
    // The position (-1, -1 until placed) and the size.
    void GetSize(int& x, int& y, int& w, int& h) const;
    // The platform window handle, the parent of message boxes: none headless.
    void* GetWindow() const { return nullptr; }

    // Advances the current page by elapsedMs and carries out the queued commands.
    void ServerThreadUpdate(long elapsedMs);
    // Queues a command for the server thread; dropped when the queue stays locked.
    void EnqueueEvent(const View::Event& event);
    // Rebuilds the current page.
    void Refresh();
    // A client's names, instance name, parameter count, one parameter's description or
    // preset changed: the current page is told (the headless page has nothing to redraw).
    void ClientNamesChanged() {}
    void InstanceNameChanged() {}
    void ParamCountChanged() {}
    void ParamInfoChanged(int /*index*/) {}
    void PresetChanged() {}

    // A device's pages: its plug-in browser, a client's controls page, its home page, its
    // firmware-update page; null removes the page. Only the controls page is kept; any
    // other page replaces it with none.
    void SetBrowser(IViewBrowser* ui);
    void SetControlsView(IViewInterface* ui);
    void SetDefaultUI(IViewDefault* ui);
    void SetDeviceUpdateUI(IViewUpdater* ui);
    // The device the current page shows; null without a page. Only to compare with.
    const QuorvelDevice* GetViewingDevice() const;

    // What the main thread's file commands need of the map the page shows.
    struct ShownMapping {
        std::string clientName;
        std::string fileName;
        Quorvel::GUID clientType;
    };
    // As the server thread last saw it (when the page came, and after every update);
    // none while the page shows no map.
    std::optional<ShownMapping> GetShownMapping() const;
    // The shown device's learn state, keyboard settings or a control event changed.
    void LearnChanged() {}
    void KeyboardChanged() {}
    void ProcessQuorvelEvent(const QuorvelEvent& /*event*/) {}

    // "User", "FX", "Inst.", "Mixer" for the mapping types 0 to 3; "" for others.
    static const char* GetMappingTypeName(int type);

    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;

protected:
    ViewWindow();

private:
    // Carries out one command on the server thread, holding the page lock.
    void Execute(const View::Event& event);
    // Drops a page whose map has gone and notes what the main thread needs of the map
    // shown. Server thread, holding the page lock.
    void CheckPage();
    // Event 327: the client's map on the device at that position, in the view.
    static void OpenMappingEditor(int clientId, int position);

    mutable std::mutex m_StateLock;
    bool m_Shown = false;
    bool m_HiddenForExit = false;
    int m_X = -1, m_Y = -1;
    int m_Width = kDefaultWidth, m_Height = kDefaultHeight;

    std::unique_ptr<LocalQueue<View::Event>> m_Events;
    // Recursive: a command's work on the page calls back into the window.
    mutable std::recursive_mutex m_PageLock;
    std::unique_ptr<RootView> m_Page;
    std::optional<ShownMapping> m_ShownMapping;
};
