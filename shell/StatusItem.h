#pragma once
// The menu-bar status item and its menu, kept as a plain model that the bridge functions
// (ShellBridge.h) change on the main thread. Nothing is drawn; tests read the model and
// choose items as the user would.
//
// Thread contract: everything here runs on the main thread; the bridge functions post
// their changes to it.
#include <string>
#include <vector>

struct StatusMenuItem {
    std::string title;  // "-" for a separator
    long tag = -1;
    bool indent = false;
    bool enabled = true;
    bool hasSubmenu = false;
    std::vector<StatusMenuItem> submenu;
};

struct StatusItemState {
    bool exists = false;
    std::string menuTitle;  // "Quorvel"
    std::string image, alternateImage;  // resolved paths; "" when the file is missing
    bool menuOpen = false;               // the user has the menu open
    int trackingStops = 0;               // how often an open menu was closed by the program
    bool highlightMode = false;
    bool menuEnabled = false;
    std::vector<StatusMenuItem> items;
};

namespace StatusItem {

// The status item as the posted calls have built it so far.
StatusItemState Snapshot();
// The user chooses the item reached by following tags from the top menu (one tag for a
// top-level item, two for an item of its submenu, three below that). Calls the stored
// callback as the menu would; false when there is no such item or it is disabled.
bool Choose(const std::vector<long>& tagPath);
// Tests, as the user: opens the menu (it stays open until chosen from or closed).
void OpenMenu();
// Tests: back to no status item.
void ResetForTesting();

} // namespace StatusItem
