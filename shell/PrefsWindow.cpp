#include "shell/PrefsWindow.h"

#include "platform/ui/EventLoop.h"
#include "shell/ShellBridge.h"

namespace {

PrefsWindowState g_State;  // main thread only

} // namespace

bool ShowPrefs(int page)
{
    Platform::PostToMainThread([page] {
        g_State.shown = true;
        g_State.page = page;
        ++g_State.timesShown;
    });
    return true;
}

bool HidePrefs()
{
    Platform::PostToMainThread([] { g_State.shown = false; });
    return true;
}

namespace PrefsWindow {

PrefsWindowState Snapshot()
{
    return g_State;
}

void ResetForTesting()
{
    g_State = {};
}

} // namespace PrefsWindow
