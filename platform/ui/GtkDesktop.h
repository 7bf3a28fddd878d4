#pragma once
// The desktop on GTK 3: the GLib main loop carries the main thread's run loop, windows
// are GTK windows drawn from their models, alerts and file dialogs are GTK dialogs, and
// synthetic keys and scrolling go through the X server's test extension (on X11 only).
// This header keeps GTK's own headers out of the portable code.
//
// Thread contract: OpenGtkDesktop on the main thread; the parts below on the main thread
// unless said otherwise.
#include "platform/ui/Desktop.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform {

// The GTK desktop when a display is present and GTK can open it; null otherwise.
std::unique_ptr<Desktop> OpenGtkDesktop();

// The parts of the GTK desktop.
std::unique_ptr<WindowPeer> NewGtkWindowPeer(NativeWindow& model);
AlertResponse RunGtkAlert(const AlertRequest& request);
FileDialogReply RunGtkFileChooser(const FileDialogRequest& request);
// Ends the alerts and file dialogs waiting for the user with the answers that change
// nothing: those of that withdrawal, or every one (null).
void EndGtkDialogs(const AlertWithdrawal* which);
// Waits, serving the main loop, until the menu closes; the tag chosen, 0 for none.
int RunGtkMenu(const ContextMenu& menu);
// Closes the menus waiting for a choice, as a click elsewhere does.
void EndGtkMenus();
// How many menus were shown so far: a press that opened one never sees its release.
unsigned GtkMenusShown();
// The X display went away: from then on nothing calls GTK, GDK or Xlib, and windows
// made later have no peer on screen. Any thread.
bool DisplayLost();
// Any thread: through a connection of their own to the X server. False when it fails.
bool SendXTestKey(std::uint16_t virtualKey, bool keyDown, std::uint64_t flags);
bool SendXTestScroll(ScrollUnit unit, int amount);

// Tests: the buttons of the alert on screen, each with its place in the alert's window;
// empty while none is shown. Any thread.
struct DialogButton {
    std::string label;
    Rect inWindow;  // from the window's top-left corner, y downwards
};
std::vector<DialogButton> ShownDialogButtons();
// Tests: the items of the menu on screen, each with its place on the screen; empty
// while none is shown. Any thread.
struct MenuItemPlace {
    std::string label;
    Rect onScreen;
    bool checkBox = false;  // drawn with a check box beside the label
};
std::vector<MenuItemPlace> ShownMenuItems();
// Tests: the toolbar items shown in the window of that title (not those in its overflow
// menu), each with its place on the screen. Main thread.
std::vector<MenuItemPlace> ToolbarItemsOnScreen(const std::string& title);

} // namespace Platform
