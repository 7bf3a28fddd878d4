#pragma once
// The home screen of the grid controller: the view window's home page and the LEDs
// every home screen shows.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class MorvaDefaultInterface : public DefaultInterface {
public:
    using DefaultInterface::DefaultInterface;

    void Activate() override;
};
