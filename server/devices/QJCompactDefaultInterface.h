#pragma once
// The home screen of the QJ Compact, with two screens on its one display: the about
// screen (the application's title, the connected clients and the ReWire state) and the
// menu screen (the view button's cell and the four groups of the plug-in browser). The
// menu bank button shows the menu; any other bank button the about screen.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class QJCompactDefaultInterface : public DefaultInterface {
public:
    using DefaultInterface::DefaultInterface;

    // The about screen, then the view window shows the home page.
    void Activate() override;
    void Refresh() override;
    // The home screen's buttons, then the bank buttons switch the screens.
    void ProcessEventOnline(const QuorvelEvent& event) override;

    bool ShowsAbout() const { return about; }

private:
    bool about = true;
};
