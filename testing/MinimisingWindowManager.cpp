#include "testing/MinimisingWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace Testing {

namespace {

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

bool g_Refused = false;
int NoteRefusal(Display*, XErrorEvent* error)
{
    g_Refused = g_Refused || error->error_code == BadAccess;
    return 0;
}

} // namespace

MinimisingWindowManager::MinimisingWindowManager(const std::string& name)
{
    Display* opened = XOpenDisplay(name.c_str());
    if (!opened)
        return;
    // Only one client may redirect the root's children: that one is the manager.
    g_Refused = false;
    XSync(opened, False);
    const XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    XSelectInput(opened, DefaultRootWindow(opened), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(opened, False);
    XSetErrorHandler(previous);
    if (g_Refused) {
        XCloseDisplay(opened);
        return;
    }
    display = opened;
    // Windows go while the manager acts on them: for as long as it runs, X errors are no
    // failures (a handler is one for the whole process, so it is set once here).
    previousHandler = reinterpret_cast<void (*)()>(XSetErrorHandler(IgnoreError));
    thread = std::thread([this] { Serve(); });
}

MinimisingWindowManager::~MinimisingWindowManager()
{
    if (!display)
        return;
    stop = true;
    thread.join();
    XCloseDisplay(display);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previousHandler));
}

void MinimisingWindowManager::SetState(unsigned long window, long state)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long data[2] = {state, None};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data), 2);
}

void MinimisingWindowManager::Minimise(unsigned long window)
{
    std::lock_guard<std::mutex> hold(lock);
    SetState(window, IconicState);
    XUnmapWindow(display, window);
    XSync(display, False);
}

long MinimisingWindowManager::State(unsigned long window)
{
    std::lock_guard<std::mutex> hold(lock);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = 0;
    if (XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count >= 1)
        state = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    XSync(display, False);
    return state;
}

void MinimisingWindowManager::Serve()
{
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (!stop) {
        {
            std::lock_guard<std::mutex> hold(lock);
                    while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapRequest) {
                    // A new window, or a minimised one its program asks back.
                    SetState(event.xmaprequest.window, NormalState);
                    XMapWindow(display, event.xmaprequest.window);
                } else if (event.type == ConfigureRequest) {
                    const XConfigureRequestEvent& asked = event.xconfigurerequest;
                    XWindowChanges changes{asked.x,     asked.y,      asked.width, asked.height,
                                           asked.border_width, asked.above, asked.detail};
                    XConfigureWindow(display, asked.window, static_cast<unsigned>(asked.value_mask), &changes);
                } else if (event.type == ClientMessage &&
                           event.xclient.message_type == XInternAtom(display, "WM_CHANGE_STATE", False) &&
                           event.xclient.data.l[0] == IconicState) {
                    // The program minimises its own window.
                    SetState(event.xclient.window, IconicState);
                    XUnmapWindow(display, event.xclient.window);
                }
            }
            XSync(display, False);
        }
        poll(&fd, 1, 20);
    }
}

} // namespace Testing
