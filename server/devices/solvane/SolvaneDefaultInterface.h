#pragma once
// The home screen of the Solvane: its encoder rings and buttons dark, as the Solvane
// Keyboard's home screen shows them.
//
// Thread contract: server thread only.
#include "server/devices/SolvaneKeyboardDefaultInterface.h"

class SolvaneDefaultInterface : public SolvaneKeyboardDefaultInterface {
public:
    using SolvaneKeyboardDefaultInterface::SolvaneKeyboardDefaultInterface;
};
