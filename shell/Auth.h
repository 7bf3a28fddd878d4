#pragma once
// The privileged helper tool as the shell removes it. No helper tool is installed by
// this build yet, so removing it has nothing to do; tests count the calls.
//
// Thread contract: main thread.
namespace Auth {

void Uninstall();
// Tests: how often Uninstall ran, and a function that runs with each call.
int UninstallCallsForTesting();
void SetUninstallHookForTesting(void (*hook)());

} // namespace Auth
