#pragma once
// The nibs of the application shell: "MainMenu" (the application delegate with the
// preferences window, its tab view and its pages) and "hud" (the notification panel).
//
// Thread contract: main thread only.

// Makes both nibs known to the nib loader; once is enough, again does no harm.
void RegisterShellNibs();
