#pragma once
// The QJ MkII's and the Vuno MkII's calibration page: the keyboard setup page, with the drum
// pads reporting to the server while it is shown, so that each hit shows its value in
// the pad's hit text.
//
// Thread contract: as KeyboardSetupGUI; built, fed and destroyed on the server thread.
#include "server/view/KeyboardSetupGUI.h"

class QJMkIIQuorvelDevice;

class QJMkIISetupGUI : public KeyboardSetupGUI {
public:
    QJMkIISetupGUI(ViewWindow* window, QJMkIIQuorvelDevice& device);
    ~QJMkIISetupGUI() override;

    void ProcessQuorvelEvent(const QuorvelEvent& event) override;
};
