// Synthetic keys and scrolling on X11: the X server's test extension on a connection of
// our own, so that any thread may send while GTK owns the main thread's connection.
#include "platform/ui/GtkDesktop.h"
#include "platform/ui/KeyboardEvents.h"
#include "platform/ui/VirtualKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <mutex>

namespace Platform {
namespace {

std::mutex g_Lock;
Display* g_Display = nullptr;  // under the lock; opened on first use, kept for the process
bool g_Tried = false;

Display* Connection()
{
    if (!g_Tried) {
        g_Tried = true;
        g_Display = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (g_Display && !XTestQueryExtension(g_Display, &event, &error, &major, &minor)) {
            XCloseDisplay(g_Display);
            g_Display = nullptr;
        }
    }
    return g_Display;
}

struct Modifier {
    std::uint64_t flag;
    KeySym keysym;
};
constexpr Modifier kModifiers[] = {
    {kShiftKeyFlag, XK_Shift_L},
    {kControlKeyFlag, XK_Control_L},
    {kAlternateKeyFlag, XK_Alt_L},
    {kCommandKeyFlag, XK_Super_L},
};

void Press(Display* d, KeySym keysym, bool down)
{
    if (const KeyCode code = XKeysymToKeycode(d, keysym))
        XTestFakeKeyEvent(d, code, down, CurrentTime);
}

} // namespace

bool SendXTestKey(std::uint16_t virtualKey, bool keyDown, std::uint64_t flags)
{
    const std::optional<VirtualKey> key = VirtualKeyForCode(virtualKey);
    std::lock_guard<std::mutex> hold(g_Lock);
    Display* d = Connection();
    if (!d || !key || !XKeysymToKeycode(d, key->keysym))
        return false;
    // The modifiers go down before the key and up after it.
    if (keyDown)
        for (const Modifier& m : kModifiers)
            if (flags & m.flag)
                Press(d, m.keysym, true);
    Press(d, key->keysym, keyDown);
    if (!keyDown)
        for (const Modifier& m : kModifiers)
            if (flags & m.flag)
                Press(d, m.keysym, false);
    XFlush(d);
    return true;
}

bool SendXTestScroll(ScrollUnit unit, int amount)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    Display* d = Connection();
    if (!d)
        return false;
    // A wheel step scrolls a line; pixel amounts count ten to the step.
    int steps = unit == ScrollUnit::Line ? std::abs(amount) : (std::abs(amount) + 9) / 10;
    const unsigned button = amount > 0 ? 4 : 5;  // 4 scrolls up
    for (; steps > 0; --steps) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XFlush(d);
    return true;
}

} // namespace Platform
