#pragma once
// The notification centre of the windows, headless: observers register for one kind of
// notification of one window and hear of it when the window posts it. NativeWindow posts
// DidBecomeKey and WillClose itself; DidUpdate is posted by the event loop's pass after
// each event (NativeWindow::Update).
//
// A program that loads plug-in modules exports these functions (and UiView's), so that
// every module of the process shares the one centre and the one tree of views.
//
// Thread contract: main thread only.

namespace Platform {

class NativeWindow;

enum class WindowNotification { DidBecomeKey, DidUpdate, WillClose };

class WindowNotifications {
public:
    using Handler = void (*)(void* observer, NativeWindow* window);

    // The observer hears of that kind of notification of that window.
    static void AddObserver(void* observer, NativeWindow* window, WindowNotification kind, Handler handler);
    // Every registration of the observer ends; also from inside a handler.
    static void RemoveObserver(void* observer);
    // Tells every observer registered for it; one removed on the way is not called.
    static void Post(NativeWindow* window, WindowNotification kind);
    // How many registrations the observer holds.
    static int Registrations(const void* observer);
};

} // namespace Platform
