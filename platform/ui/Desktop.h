#pragma once
// The desktop the user interface appears on: chosen once, at the start of a program that
// shows windows. With a display (X11, or Wayland through GTK) it is the GTK desktop: the
// main thread's loop runs as the GLib main loop, windows are real windows, alerts and
// file dialogs ask the user, synthetic keys and scrolling reach the focused window.
// Without one, and in unit tests, which never start it, it is the headless desktop: the
// model of every window stays the whole truth and tests act as the user.
//
// Thread contract: StartDesktop on the main thread before any window is made; the
// desktop's operations on the main thread unless said otherwise.
#include "platform/ui/Alert.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/ScrollWheelEvents.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class RunLoop;

// What a desktop shows for one window model. The model tells it of every change; the
// peer brings the user's input back to the model.
class WindowPeer {
public:
    virtual ~WindowPeer() = default;
    // Title, frame, border, level, transparency or toolbar changed.
    virtual void Update() = 0;
    // Shown (taking the keyboard focus or not) or hidden.
    virtual void SetVisible(bool shown, bool takeFocus) = 0;
    // The content view drew that rectangle (in the view's points) into its backing store.
    virtual void ContentDrawn(Rect dirty) = 0;
    // Fields laid over the content came, went or changed.
    virtual void SubviewsChanged() = 0;
    // The window's form was set: its widgets replace the drawn content.
    virtual void FormChanged() {}
    // The window became a sheet of that window's peer (modal to it), or none.
    virtual void SetModalFor(WindowPeer* parent) { (void)parent; }
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // Whether windows reach a screen: false for the headless desktop.
    virtual bool IsOnScreen() const = 0;

    // The main thread's event loop over its run loop; Quit from any thread.
    virtual void RunEventLoop(RunLoop& main) = 0;
    virtual void QuitEventLoop(RunLoop& main) = 0;

    virtual std::unique_ptr<WindowPeer> NewWindowPeer(NativeWindow& model) = 0;
    virtual Rect ScreenFrame() const = 0;

    // The user's answer; nothing when no user can be asked (the model answers). Any thread.
    virtual std::optional<AlertResponse> AskUser(const AlertRequest& request) = 0;
    virtual std::optional<FileDialogReply> AskForFile(const FileDialogRequest& request) = 0;
    // Ends the questions on screen (alerts and file dialogs) with the answers that
    // change nothing: those of that withdrawal, or every one (null). Main thread.
    virtual void EndAlerts(const AlertWithdrawal* which) = 0;
    // The program ends: the questions, file dialogs and menus left open end with the
    // answers that change nothing, and those asked from now on are answered so unshown.
    // Main thread.
    virtual void EndQuestions() = 0;
    // The tag of the item the user chose in the menu, shown where the current event
    // happened; 0 when closed without a choice; nothing when no user can be asked (a
    // script answers). Main thread.
    virtual std::optional<int> ShowContextMenu(const ContextMenu& menu) = 0;

    // Sent to the focused window of the session; false when the desktop cannot. Any thread.
    virtual bool SendKey(std::uint16_t virtualKey, bool keyDown, std::uint64_t flags) = 0;
    virtual bool SendScroll(ScrollUnit unit, int amount) = 0;
};

// The desktop in use: the headless one until StartDesktop found a display.
Desktop& CurrentDesktop();

// Chooses the desktop: GTK when a display is present and GTK can open it, headless
// otherwise. True when windows reach a screen.
bool StartDesktop();

// The program ends: Desktop::EndQuestions on the main thread, behind what was posted
// before. Any thread; never waits.
void EndQuestions();

// The program's shut-down when the display went away: it runs on the main thread from
// wherever that thread was (which may not go back into the code that used the display),
// and the process then exits with the status it returns. Without one, the process exits
// with status 1. Main thread.
void SetDisplayLossShutDown(std::function<int()> shutDown);
// Runs that shut-down and ends the process. Main thread.
[[noreturn]] void EndAfterDisplayLoss();

} // namespace Platform
