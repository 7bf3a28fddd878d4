#pragma once
// Helpers of the shell's window tests: the real application in this process, with a
// temporary home and a system root holding the project's staged resources, and its main
// menu loaded (the delegate, the preferences window and its pages).
//
// Thread contract: one test thread, which plays the main thread and the server thread.
#include "Preferences/QuorvelDelegate.h"
#include "server/app/QuorvelAppImpl.h"
#include "testing/TempFolder.h"

#include <string>

namespace ShellTest {

// The home and root of this test program (made on first use, before the application).
const Testing::TempHomeAndRoot& Home();
// The server bundle's resources folder in that root.
std::string Resources();
// The application with its preferences read, as at start-up.
QuorvelAppImpl& App();
// The main menu loaded: the one delegate.
QuorvelDelegate& Delegate();
// Runs what was posted to the main thread.
void RunMain();
// The whole preferences file; "" when there is none.
std::string PrefsText();

// A DAW bundle in the root: its Info.plist names the icon, which is written unless told not to.
std::string MakeDaw(const std::string& name, bool icon = true);

} // namespace ShellTest
