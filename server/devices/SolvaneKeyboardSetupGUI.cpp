/*
 * Takes the drum pads over to the server for the lifetime of the setup view, shows their hits, and
 * returns them to the template on destruction.
 */
#include "server/devices/SolvaneKeyboardSetupGUI.h"

#include "server/devices/SolvaneKeyboard.h"

SolvaneKeyboardSetupGUI::SolvaneKeyboardSetupGUI(ViewWindow* window, SolvaneKeyboardQuorvelDevice& device) : KeyboardSetupGUI(window, device)
{
    ExposePadsToServer();
}

SolvaneKeyboardSetupGUI::~SolvaneKeyboardSetupGUI()
{
    ReturnPadsToTemplate();
}

void SolvaneKeyboardSetupGUI::ProcessQuorvelEvent(const QuorvelEvent& event)
{
    ShowPadHit(event);
}
