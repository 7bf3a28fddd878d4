#pragma once
// The home screen of the QJ MkII and the Vuno MkII: the application's title, the
// connected clients and the ReWire state on the display, the mode LED and the view
// button's LED.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class QJMkIIDefaultInterface : public DefaultInterface {
public:
    using DefaultInterface::DefaultInterface;

    void Refresh() override;
};
