#pragma once
// The application as the platform sees it, headless: the first screen, activation,
// hiding (observers hear of it before), and terminating (the delegate hears of it).
//
// Thread contract: main thread only.
#include "platform/ui/NativeWindow.h"

#include <functional>

namespace Platform {

// The first screen's frame.
Rect MainScreenFrame();
// Brings the application to the front; counted for tests.
void ActivateIgnoringOtherApps();
int Activations();
// Observers of the application's hiding; each runs before it hides.
void AddWillHideObserver(std::function<void()> fn);
// Tests, as the user: hides the application.
void HideApplication();
// The function that runs when the application terminates through the platform.
void SetWillTerminateHandler(std::function<void()> fn);
// Tests, as the platform: the application terminates (the handler runs).
void TerminateApplication();
// Tests: forget the observers and the handler.
void ResetApplicationForTesting();

} // namespace Platform
