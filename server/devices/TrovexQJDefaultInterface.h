#pragma once
// The home screen of the first-generation QJ controllers: the right display offers the
// view button and the four groups of the plug-in browser above their buttons, with the
// menu's row-select LED lit; the left display shows the application's title, the
// connected clients and the ReWire state.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class TrovexQJDefaultInterface : public DefaultInterface {
public:
    static constexpr const char* GROUPS_TOP = "|   User     FX      Inst.    Mixer  |";
    static constexpr const char* GROUPS_BOTTOM = "|          Open Browser...           |";

    using DefaultInterface::DefaultInterface;

    void Refresh() override;
};
