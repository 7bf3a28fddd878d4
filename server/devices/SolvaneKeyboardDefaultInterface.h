#pragma once
// The home screen of the Solvane Keyboard: its encoder rings and buttons dark, the view
// and page LEDs as every home screen shows them.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class SolvaneKeyboardDefaultInterface : public DefaultInterface {
public:
    using DefaultInterface::DefaultInterface;

    void Activate() override;
};
