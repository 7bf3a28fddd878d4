#pragma once
// An X server of a test's own (Xvfb on a display number it picks itself) and what a test
// does on it as a user would: find a window by its title, look at the screen's pixels,
// click, drag and type through the X server's test extension. DISPLAY points at the
// server while it lives, so that a desktop started in the test or in a child process
// opens it.
//
// Thread contract: one thread at a time; the X calls use a connection of their own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace Testing {

class XServer {
public:
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;  // on the screen, from its top-left corner
    };

    XServer(int width = 1440, int height = 900);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Whether the server runs and answers.
    bool Running() const { return display != nullptr; }
    // Ends the X server at once, as a session's end does, after this test's own connection
    // has let go of it (Xlib would end the test on the broken connection).
    void Kill();
    const std::string& Name() const { return name; }  // ":N"

    // The shown top-level window of that title and where its content lies; 0 when none
    // appears within ms.
    unsigned long WaitForWindow(const std::string& title, int ms = 10000);
    // The titles of the shown windows now.
    std::vector<std::string> ShownTitles();
    // Whether a shown window of that title exists now.
    bool IsShown(const std::string& title);
    Box Where(unsigned long window);
    // Whether that window is shown now (a destroyed one is not).
    bool IsMapped(unsigned long window);
    // Whether the keyboard's focus lies in that window (or one inside it) now: what is
    // typed before then goes elsewhere.
    bool HasFocus(unsigned long window);

    // The screen's pixels in the box, each 0xRRGGBB, row after row.
    std::vector<std::uint32_t> Grab(Box box);

    void MoveTo(int x, int y);
    void Button(int button, bool down);
    void Click(int x, int y, int button = 1);
    // A key by its X keysym, pressed and released.
    void Tap(unsigned long keysym);
    // A key pressed or released alone; a second press before the release is how the X
    // server reports a held key's repeat.
    void Key(unsigned long keysym, bool down);
    // How soon and how often the X server repeats a held key.
    void SetKeyRepeat(int delayMs, int intervalMs);
    // Each character of an ASCII text as its key, with Shift where the character is the
    // key's shifted one.
    void Type(const std::string& text);
    // The close button of a window manager's frame around that window: the manager asks
    // the window's program to close it (WM_DELETE_WINDOW), which may refuse.
    void CloseButton(unsigned long window);
    // Drags that window's top-left corner to that point of the screen, as a window
    // manager moves a window the user drags by its title bar.
    void MoveWindow(unsigned long window, int x, int y);
    // The user's click on that window's frame: a window manager raises it and gives it
    // the keyboard's focus.
    void ClickFrame(unsigned long window);
    // The window that has the keyboard's focus now, by its title ("" for none or one
    // without a title), for a failure's report.
    std::string FocusedTitle();
    // Waits until the server has handled what was sent.
    void Sync();

private:
    // The first shown window whose title passes; every shown title is offered to it. The
    // server is held meanwhile: windows the programs under test destroy while the tree is
    // walked would otherwise fail a request half-way, which ends the test process.
    unsigned long FindShown(const std::function<bool(const std::string&)>& passes);
    unsigned long Find(unsigned long window, const std::function<bool(const std::string&)>& passes);

    int pid = -1;
    std::string name;
    Display* display = nullptr;
};

// Runs the main thread's event loop (the desktop's) until the condition holds or ms of
// real time pass; whether it held. Needs no timer, so it serves under a test clock too.
bool PumpMainUntil(const std::function<bool()>& condition, int ms = 10000);

} // namespace Testing
