#include "server/devices/QJMkIISetupGUI.h"

#include "server/devices/QJMkII.h"

QJMkIISetupGUI::QJMkIISetupGUI(ViewWindow* window, QJMkIIQuorvelDevice& device) : KeyboardSetupGUI(window, device)
{
    ExposePadsToServer();
}

QJMkIISetupGUI::~QJMkIISetupGUI()
{
    ReturnPadsToTemplate();
}

void QJMkIISetupGUI::ProcessQuorvelEvent(const QuorvelEvent& event)
{
    ShowPadHit(event);
}
