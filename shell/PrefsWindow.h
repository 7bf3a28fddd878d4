#pragma once
// The preferences window, headless: ShowPrefs and HidePrefs (ShellBridge.h) record what
// would be on screen. Main thread.

struct PrefsWindowState {
    bool shown = false;
    int page = -1;       // the page last shown
    int timesShown = 0;
};

namespace PrefsWindow {

PrefsWindowState Snapshot();
void ResetForTesting();

} // namespace PrefsWindow
