#pragma once
// Handlers of application-level events (such as "re-open the application"), keyed by
// event class and id as four-character codes. Nothing on this system sends these events
// by itself; DispatchAppleEvent delivers one, as the system would.
//
// Thread contract: install and dispatch on the main thread.
#include <cstdint>

namespace Platform {

constexpr std::uint32_t kCoreEventClass = 0x61657674;         // 'aevt'
constexpr std::uint32_t kAEReopenApplication = 0x72617070;    // 'rapp'
constexpr int errAEEventNotHandled = -1708;

struct AppleEvent {
    std::uint32_t eventClass = 0;
    std::uint32_t eventID = 0;
};

using AEEventHandler = int (*)(const AppleEvent* event, AppleEvent* reply, long refcon);

// Installs (or replaces) the handler of that event; 0.
int AEInstallEventHandler(std::uint32_t eventClass, std::uint32_t eventID, AEEventHandler handler, long refcon,
                          bool isSysHandler);
// Calls the installed handler and returns its result; errAEEventNotHandled without one.
int DispatchAppleEvent(std::uint32_t eventClass, std::uint32_t eventID);

} // namespace Platform
