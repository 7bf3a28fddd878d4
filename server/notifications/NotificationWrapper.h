#pragma once
// The bridge through which portable code raises notification panels without knowing the
// application shell: the shell registers one function, every raise goes to it.
//
// Thread contract: registerCallBack runs on the main thread, once, before the server
// thread raises anything; displayNotification may be called from any thread and calls
// the function on the caller's thread (the function itself moves the display to the
// main thread). The bridge never waits for the display.
#include "server/view/ViewEvent.h"

#include <string>

class NotificationWrapper {
public:
    // Types: 2 only while panels are shown, 3 a normal panel, 4 a sticky panel.
    using Callback = void (*)(void* context, int type, std::string title, std::string message,
                              std::string detail, View::Event action);

    // Stores the function and its context; a later registration replaces the earlier one.
    static void registerCallBack(Callback callback, void* context);

    // Hands copies of the texts and the action to the registered function and returns
    // when it returns; nothing when none is registered.
    static void displayNotification(int type, const std::string& title, const std::string& message,
                                    const std::string& detail, const View::Event& action);

private:
    NotificationWrapper() = delete;
};
