/*
 * Starts Xvfb as a child process, learns its display number through a pipe and drives it over one
 * Xlib connection. Title and focus lookups walk the window tree with the server grabbed, so that
 * no window can vanish between two requests. Input goes in as XTest events followed by Sync, which
 * returns once the server has handled them, though the program under test may still be reacting.
 * Calls that talk to the server use display unchecked, so Running() must hold first.
 */
#include "testing/XServer.h"

#include "platform/ui/EventLoop.h"
#include "testing/WaitUntil.h"


#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace Testing {
namespace {

// Xvfb writes its display number to this descriptor once it accepts connections.
std::string StartXvfb(int& pid, int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    // The default size gives "1440x900x24"; the 24-bit depth is what lets Grab read a pixel as
    // 0xRRGGBB.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid == 0) {
        // The server ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // The pipe's write end is not close-on-exec, so it stays open in Xvfb under the number
        // passed as text.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a child that dies or fails to exec ends the read below at
    // once instead of after the 20 s time-out.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // The 20 s apply to each byte, not to the whole number; "99" and a newline give ":99".
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

// The window's parent; None for a window at the top (or one that went).
Window ParentBelowRoot(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent == root ? None : parent;
}

} // namespace

XServer::XServer(int width, int height)
{
    name = StartXvfb(pid, width, height);
    if (name.empty())
        return;
    // The environment is changed in this process, so children started later inherit it too.
    setenv("DISPLAY", name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // A desktop of the test's own: no session bus started for the display (GLib would
    // launch one that outlives the test), settings kept in memory, no accessibility bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    display = XOpenDisplay(name.c_str());
}

XServer::~XServer()
{
    // The connection is closed while the server still runs, since Xlib ends the process when its
    // connection breaks.
    if (display)
        XCloseDisplay(display);
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

void XServer::Kill()
{
    if (display)
        XCloseDisplay(display);
    display = nullptr;
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Keeps the destructor from signalling a process that has since been given the same id.
    pid = -1;
}

unsigned long XServer::FindShown(const std::function<bool(const std::string&)>& passes)
{
    // passes runs while the server is grabbed, so it must not wait on another X client, whose
    // requests are held up until the ungrab.
    XGrabServer(display);
    const unsigned long found = Find(DefaultRootWindow(display), passes);
    XUngrabServer(display);
    // Without the flush the ungrab could sit in Xlib's buffer and leave other clients blocked.
    XFlush(display);
    return found;
}

bool XServer::HasFocus(unsigned long window)
{
    // Held as the tree walk is: the focused window may be destroyed meanwhile.
    XGrabServer(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Climbs from the focused window towards the root, so focus in a text field's own subwindow
    // counts for the window around it.
    while (focus != None && focus != PointerRoot && focus != window) {
        focus = ParentBelowRoot(display, focus);
    }
    XUngrabServer(display);
    XFlush(display);
    // The climb ends at None, which is 0, so a window of 0 would otherwise count as focused.
    return focus == window && window != 0;
}

unsigned long XServer::Find(unsigned long window, const std::function<bool(const std::string&)>& passes)
{
    XWindowAttributes attributes;
    // The root itself is never offered to passes. A window that is hidden or refused still has its
    // children searched, parents coming before children.
    if (window != DefaultRootWindow(display) && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable) {
        // A window without a name (a panel) has the empty title.
        XTextProperty text{};
        std::string shown;
        if (XGetWMName(display, window, &text) && text.value) {
            shown.assign(reinterpret_cast<char*>(text.value), text.nitems);
            XFree(text.value);
        }
        if (passes(shown))
            return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    unsigned long found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = Find(children[i], passes);
    if (children)
        XFree(children);
    return found;
}

unsigned long XServer::WaitForWindow(const std::string& title, int ms)
{
    unsigned long window = 0;
    // The assignment is the condition: 0 means keep waiting, and is also what remains after a
    // time-out.
    WaitUntil([&] { return (window = FindShown([&](const std::string& t) { return t == title; })); },
              std::chrono::milliseconds(ms), std::chrono::milliseconds(20));
    return window;
}

bool XServer::IsShown(const std::string& title)
{
    return FindShown([&](const std::string& t) { return t == title; }) != 0;
}

std::vector<std::string> XServer::ShownTitles()
{
    std::vector<std::string> titles;
    // Refusing each title keeps the walk going through the whole tree.
    FindShown([&](const std::string& t) {
        titles.push_back(t);
        return false;
    });
    return titles;
}

bool XServer::IsMapped(unsigned long window)
{
    // A window its program destroyed meanwhile is not shown; the error the request then
    // gets is no failure of the test.
    XSync(display, False);
    // Xlib's default handler would end the process. The sync before this lets errors of earlier
    // requests reach the previous handler, and the one below collects this request's errors before
    // that handler returns.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const bool mapped = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    XSync(display, False);
    XSetErrorHandler(previous);
    return mapped;
}

XServer::Box XServer::Where(unsigned long window)
{
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;
    // The window's attributes give its position relative to its parent, so its own corner 0,0 is
    // translated to the root for a place on the screen. A failed request gives an empty box.
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return {x, y, attributes.width, attributes.height};
}

std::vector<std::uint32_t> XServer::Grab(Box box)
{
    std::vector<std::uint32_t> pixels;
    // The box must lie within the screen, or the server refuses the request with an error.
    XImage* image = XGetImage(display, DefaultRootWindow(display), box.x, box.y, unsigned(box.w), unsigned(box.h),
                              AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(std::size_t(box.w) * std::size_t(box.h));
    // Pixel x,y of the box ends up at index y * box.w + x.
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x)
            pixels.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

void XServer::MoveTo(int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    Sync();
}

void XServer::Button(int button, bool down)
{
    XTestFakeButtonEvent(display, unsigned(button), down, CurrentTime);
    Sync();
}

void XServer::Click(int x, int y, int button)
{
    // A button event carries no position and lands where the pointer is, so the move comes first.
    MoveTo(x, y);
    Button(button, true);
    Button(button, false);
}

void XServer::Tap(unsigned long keysym)
{
    Key(keysym, true);
    Key(keysym, false);
}

void XServer::SetKeyRepeat(int delayMs, int intervalMs)
{
    XAutoRepeatOn(display);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, unsigned(delayMs), unsigned(intervalMs));
    Sync();
}

void XServer::Key(unsigned long keysym, bool down)
{
    // Shift is not added here: XK_A presses the same key as XK_a, and a caller who wants the
    // capital holds Shift itself.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down, CurrentTime);
    Sync();
}

void XServer::Type(const std::string& text)
{
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char c : text) {
        // Latin-1 keysyms are the characters themselves.
        const KeySym keysym = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(display, keysym);
        // No key on the current layout gives this character, so it is left out of what is typed.
        if (code == 0)
            continue;
        // Compares with the key's unshifted symbol: for 'A' the key gives 'a', so Shift is held
        // around it; for 'a' they match and it is not.
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
    }
    Sync();
}

bool PumpMainUntil(const std::function<bool()>& condition, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // One turn of the loop: what is ready, then the posted quit.
        Platform::QuitApplicationEventLoop();
        Platform::RunApplicationEventLoop();
        // Keeps the loop from spinning while the condition waits on another thread or process.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void XServer::CloseButton(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    Sync();
}

void XServer::MoveWindow(unsigned long window, int x, int y)
{
    // The coordinates are relative to the window's parent, so they are screen coordinates just for
    // a direct child of the root.
    XMoveWindow(display, window, x, y);
    Sync();
}

void XServer::ClickFrame(unsigned long window)
{
    XRaiseWindow(display, window);
    // The window must be viewable, or the server answers with an error.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    Sync();
}

std::string XServer::FocusedTitle()
{
    // Held as the walk up is, as in HasFocus.
    XGrabServer(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    std::string title;
    // The first title found on the way up wins, so an untitled inner window reports the title of
    // the window around it.
    while (focus != None && focus != PointerRoot && title.empty()) {
        XTextProperty text{};
        if (XGetWMName(display, focus, &text) && text.value) {
            title.assign(reinterpret_cast<char*>(text.value), text.nitems);
            XFree(text.value);
        }
        focus = ParentBelowRoot(display, focus);
    }
    XUngrabServer(display);
    XFlush(display);
    return title;
}

void XServer::Sync()
{
    // False leaves events already received in the queue instead of discarding them.
    XSync(display, False);
}

} // namespace Testing
