#pragma once
// The home screen of the first-generation QJ controllers: the right display offers the
// view button and the four groups of the plug-in browser above their buttons, with the
// menu's row-select LED lit; the left display shows the application's title, the
// connected clients and the ReWire state. The QJ Compact and the QJ MkII show the same
// two screens on their one display.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class TrovexQJDefaultInterface : public DefaultInterface {
public:
    static constexpr const char* GROUPS_TOP = "|   User     FX      Inst.    Mixer  |";
    static constexpr const char* GROUPS_BOTTOM = "|          Open Browser...           |";

    using DefaultInterface::DefaultInterface;

    void Refresh() override;

    // The about screen on both rows of display: the application's title, then the
    // connected clients and the ReWire state, each centred on the display's cells.
    static void ShowAboutScreen(QuorvelDevice& device, int display);
    // The menu screen on both rows of display: the view button's cell (open or closed),
    // then the four groups of the browser and the browser's button.
    static void ShowMenuScreen(QuorvelDevice& device, int display);
};
