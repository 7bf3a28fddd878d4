#pragma once
// The home screen of the phone app: the phone shows its own default screen; presses go
// to the home screen's buttons, except the view button, which the phone does not offer
// here.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class iPhoneDefaultInterface : public DefaultInterface {
public:
    using DefaultInterface::DefaultInterface;

    // The default screen, the home page in the view window, then Refresh.
    void Activate() override;
    // Releases and every view-button event are ignored.
    void ProcessEventOnline(const QuorvelEvent& event) override;
};
