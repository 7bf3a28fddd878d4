#pragma once
// The application delegate, headless: created when the main menu loads, it receives the
// notification bridge's raises and the refresh requests of its device and client lists,
// and records them instead of showing panels and lists.
//
// Thread contract: the notification function may be called from any thread and moves
// the notification to the main thread itself; everything else is main thread only.
#include "server/view/ViewEvent.h"

#include <string>
#include <vector>

struct ShownNotification {
    int type = 0;  // 3 a panel, 4 a sticky panel
    std::string title, message, detail;
    View::Event action;
};

namespace QuorvelDelegate {

// Creates the delegate once (loading the main menu does): registers its notification
// function with the bridge.
void Create();
bool Exists();

// The user clicked the link of a panel: carries out its command at once. 327 opens the
// mapping editor for client extra on the device at position param, 269 turns learn off
// on the device at position param, 258 opens the preferences at page param; any other
// command does nothing. Main thread.
void FireAction(const View::Event& action);

int DeviceListRefreshes();
int ClientListRefreshes();
// The panels shown so far, oldest first.
std::vector<ShownNotification> Notifications();

void ResetForTesting();

} // namespace QuorvelDelegate
